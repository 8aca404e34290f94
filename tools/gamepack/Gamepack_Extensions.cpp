// The extension packages of a game description.
#include <string>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// Script text given inline or from a text file gets CR LF line ends, as the
// script files of packages store them.
std::string CrLf(const std::string& text) {
    // A CR directly followed by LF is skipped so that the LF alone emits the pair, and a lone CR
    // or lone LF each becomes CR LF. For example, "a\nb\r\nc\rd" gives "a\r\nb\r\nc\r\nd". Without
    // the skip, "\r\n" would come out as "\r\n\r\n".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Writes one function record of an extension file, field by field in a fixed order, with a default
// for each key that is absent.
void WriteFunction(JObjectReader& r, CStream& out) {
    out.WriteInteger(r.Int("version", 700));
    out.WriteString(r.String("name", ""));
    out.WriteString(r.String("externalname", ""));
    out.WriteInteger(r.Int("kind", 12));
    out.WriteInteger(r.Int("id", 0));
    out.WriteInteger(r.Int("argcount", -1));
    const JValue* types = r.Array("argtypes");
    // Exactly 17 argument types are always written. A position beyond the argtypes array gets 2,
    // and items past the 17th are never read. For example, argtypes [1, 1] writes 1, 1 and then
    // fifteen 2s.
    for (int k = 0; k < 17; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        out.WriteInteger(types && i < types->items.size()
                             ? Json_ToInt(types->items[i], r.PathOf("argtypes") + "[" + std::to_string(k) + "]")
                             : 2);
    }
    out.WriteInteger(r.Int("returntype", 2));
    r.Done();
}

// One included file: its record into `out`, its content (unless kind 3) into `data`.
void WriteFile(RPackContext& ctx, JObjectReader& r, CStream& out, CStream& data) {
    // The kind is read first because it decides, at the end, whether the file contributes a
    // content stream to `data`.
    const int32_t kind = r.Int("kind", 4);
    out.WriteInteger(kVersionExtensions);
    out.WriteString(r.String("filename", ""));
    out.WriteInteger(kind);
    out.WriteString(r.String("function_init", ""));
    out.WriteString(r.String("function_final", ""));
    const JValue* functions = r.Array("functions");
    out.WriteInteger(functions ? static_cast<int32_t>(functions->items.size()) : 0);
    if (functions)
        for (std::size_t i = 0; i < functions->items.size(); ++i) {
            JObjectReader f(functions->items[i], r.PathOf("functions") + "[" + std::to_string(i) + "]");
            WriteFunction(f, out);
        }
    const JValue* constants = r.Array("constants");
    out.WriteInteger(constants ? static_cast<int32_t>(constants->items.size()) : 0);
    if (constants)
        for (std::size_t i = 0; i < constants->items.size(); ++i) {
            const std::string path = r.PathOf("constants") + "[" + std::to_string(i) + "]";
            const JValue& c = constants->items[i];
            // Each constant must be a JSON array of exactly two items. Both items are converted as
            // strings and written after a version Integer.
            if (c.kind != JValue::Kind::Array || c.items.size() != 2)
                throw EGamepack(path, "a [name, value] pair was expected");
            out.WriteInteger(kVersionExtensions);
            out.WriteString(Json_ToString(c.items[0], path + "[0]"));
            out.WriteString(Json_ToString(c.items[1], path + "[1]"));
        }

    const JValue* file = r.Get("file");
    // A file's content comes from `file` (raw bytes) or from `code`/`code_file` (text). Giving
    // both is refused, and giving neither stores empty content.
    const bool hasCode = r.Get("code") || r.Get("code_file");
    if (file && hasCode) throw EGamepack(r.PathOf("file"), "give either file or code, not both");
    std::vector<uint8_t> content;
    if (file) {
        content = ctx.ReadAsset(Json_ToString(*file, r.PathOf("file")), r.PathOf("file"));
    } else if (hasCode) {
        // Only code text is converted to CR LF line ends. Bytes read from `file` are stored as
        // they are.
        const std::string text = CrLf(ctx.ReadCode(r));
        content.assign(text.begin(), text.end());
    }
    r.Done();
    // A kind-3 file writes no stream, so `data` holds one compressed stream per file of any other
    // kind, in file order.
    if (kind != 3) data.WriteStreamC(CStream(std::move(content)));
}

// The file records go straight into `out`, while their contents gather in a separate `data`
// stream. That stream is written after all the records as one block.
void WritePackage(RPackContext& ctx, JObjectReader& r, CStream& out) {
    out.WriteInteger(r.Int("version", 700));
    out.WriteString(r.String("name", ""));
    out.WriteString(r.String("folder", "temp0"));
    const JValue* files = r.Array("files");
    out.WriteInteger(files ? static_cast<int32_t>(files->items.size()) : 0);
    CStream data;
    if (files)
        for (std::size_t i = 0; i < files->items.size(); ++i) {
            JObjectReader f(files->items[i], r.PathOf("files") + "[" + std::to_string(i) + "]");
            WriteFile(ctx, f, out, data);
        }
    // The data block: a key, then the files' streams scrambled with it.
    const int32_t key = r.Int("key", 0x5EED);
    r.Done();
    CStream block;
    block.WriteInteger(key);
    block.WriteBuffer(data.Data(), static_cast<std::size_t>(data.Size()));
    // The first 4 bytes, which hold the key, stay plain. Only the bytes after them are scrambled
    // with that key, so a reader can take the key before unscrambling the rest.
    block.ScrambleBytes(static_cast<uint32_t>(key), 4, block.Size() - 4);
    out.WriteStream(block);
}

}  // namespace

// The section is a version followed by a package count. An absent "extensions" key gives count 0,
// and a value that is not an array is refused.
void Gamepack_WriteExtensions(RPackContext& ctx, CStream& out) {
    const JValue* list = ctx.game->Find("extensions");
    out.WriteInteger(kVersionExtensions);
    if (!list) {
        out.WriteInteger(0);
        return;
    }
    if (list->kind != JValue::Kind::Array) throw EGamepack("extensions", "an array was expected");
    out.WriteInteger(static_cast<int32_t>(list->items.size()));
    for (std::size_t i = 0; i < list->items.size(); ++i) {
        JObjectReader r(list->items[i], "extensions[" + std::to_string(i) + "]");
        WritePackage(ctx, r, out);
    }
}
