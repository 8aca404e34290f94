// The included files of a game description.
#include <string>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// Returns the part after the last '/' or '\'. For example, "data/sub\\x.txt" gives "x.txt". A name
// with no separator comes back whole.
std::string BaseName(const std::string& file) {
    std::size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

}  // namespace

void Gamepack_WriteIncludedFiles(RPackContext& ctx, CStream& out) {
    const JValue* list = ctx.game->Find("included_files");
    out.WriteInteger(kVersionIncludedFiles);
    if (!list) {
        out.WriteInteger(0);
        return;
    }
    if (list->kind != JValue::Kind::Array) throw EGamepack("included_files", "an array was expected");
    out.WriteInteger(static_cast<int32_t>(list->items.size()));
    for (std::size_t i = 0; i < list->items.size(); ++i) {
        std::string path = "included_files[" + std::to_string(i) + "]";
        JObjectReader r(list->items[i], path);
        std::string file = r.String("file", "");
        std::vector<uint8_t> content;
        // Content is read only when "file" is given. In that case "exists" and "store" default to
        // true; otherwise both default to false.
        if (!file.empty()) content = ctx.ReadAsset(file, r.PathOf("file"));
        bool exists = r.Bool("exists", !file.empty());
        bool store = r.Bool("store", !file.empty());
        CStream rec;
        rec.WriteInteger(kVersionIncludedFile);
        // For example, "file": "data/x.txt" gives the default filename "x.txt" and the default
        // origname "data/x.txt".
        rec.WriteString(r.String("filename", BaseName(file)));
        rec.WriteString(r.String("origname", file));
        rec.WriteBoolean(exists);
        // The size defaults to the number of bytes read, but an explicit "size" is written as
        // given even if it differs.
        rec.WriteInteger(r.Int("size", static_cast<int32_t>(content.size())));
        rec.WriteBoolean(store);
        // The content stream is written only when the file both exists and is stored.
        if (exists && store) rec.WriteStream(CStream(std::move(content)));
        rec.WriteInteger(r.Int("exportaction", 2, 0, 3));
        rec.WriteString(r.String("exportdir", ""));
        rec.WriteBoolean(r.Bool("overwrite", false));
        rec.WriteBoolean(r.Bool("freedata", true));
        rec.WriteBoolean(r.Bool("removeend", true));
        r.Done();
        // Each file's record is written as its own compressed stream.
        out.WriteStreamC(rec);
    }
}
