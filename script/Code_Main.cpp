/*
 * Compile runs the four phases in order, Code_Phase1 to Code_Phase4, over the UTF-16 text, then
 * builds bytecode unless an expression folded to a constant. The global argument counters are
 * reset at its start, raised while it runs and copied into the CCode at its end, so one compile
 * must finish before the next starts. RToken frees its subtrees through an explicit list rather
 * than by recursion.
 */
#include "script/Code_Main.h"

#include "core/Support_Limits.h"
#include "core/Support_Various.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Error.h"
#include "script/Code_Phases.h"

// The path for reals that are not whole or are out of range: nearbyint rounds in the current mode,
// ties to even by default, so 2.5 gives 2 and 3.5 gives 4. The double 9223372036854775807.0 is
// exactly 2^63, so anything from there up saturates.
int64_t Value_RoundInt64Slow(double v) {
    if (std::isnan(v)) return 0;
    double r = std::nearbyint(v);
    if (r >= 9223372036854775807.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(r);
}

int32_t Value_RoundInt32Slow(double v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Value_RoundInt64(v))));
}

int Code_HighestArgument = -1;
bool Code_ArgumentArray = false;

namespace {
// Frees the nodes below `items` one by one from a list of its own.
void FreeChildren(std::vector<RToken>& items) {
    // Nodes that have children go on this stack; leaf children are dropped by the clear below, so
    // no destructor recurses more than one level.
    std::vector<RToken> pending = std::move(items);
    items.clear();
    while (!pending.empty()) {
        RToken node = std::move(pending.back());
        pending.pop_back();
        for (RToken& child : node.items)
            if (!child.items.empty()) pending.push_back(std::move(child));
        node.items.clear();
    }
}
}  // namespace

RToken::~RToken() {
    if (!items.empty()) FreeChildren(items);
}

RToken& RToken::operator=(RToken&& other) noexcept {
    if (this == &other) return *this;
    // The old children may hold `other` itself (a node replaced by one of
    // its descendants): take it first.
    std::vector<RToken> old = std::move(items);
    kind = other.kind;
    ind = other.ind;
    ind2 = other.ind2;
    value = std::move(other.value);
    items = std::move(other.items);
    position = other.position;
    if (!old.empty()) FreeChildren(old);
    return *this;
}

CCode::CCode(std::string str, bool isexp) : i_kind(isexp ? 2 : 1), i_str(std::move(str)) {}

CCode::~CCode() = default;

const std::u16string& CCode::Text16() const {
    if (!i_haveText16) {
        i_text16 = String_Utf8ToUtf16(i_str);
        i_haveText16 = true;
    }
    return i_text16;
}

bool CCode::Compile() {
    Code_HighestArgument = -1;
    Code_ArgumentArray = false;
    if (i_compiled) {
        ErrorPending = false;
        Error_InCode(this, 0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    if (static_cast<int64_t>(i_str.size()) > Limit_Code.most) {
        // Not through Error_InCode: its text would quote the whole first line.
        ErrorPending = true;
        ErrorText = Limit_Code.text;
        return false;
    }
    RTokenList1 tokens1;
    if (!Code_Phase1(this, Text16(), tokens1)) return false;
    RTokenList2 tokens2;
    if (!Code_Phase2(this, tokens1, tokens2)) return false;
    tokens1.clear();
    RToken root;
    if (!Code_Phase3(this, tokens2, i_kind == 2, root)) return false;
    tokens2.clear();
    if (!Code_Phase4(this, root)) return false;
    i_token = std::move(root);
    // An expression whose tree Code_Phase4 reduced to a single constant becomes kind 3: its value
    // is kept and no bytecode is built.
    if (i_kind == 2 && i_token.kind == tkConst) {
        i_value = i_token.value;
        i_kind = 3;
    }
    if (i_kind != 3) i_byte = Code_CompileBytecode(this, i_token, i_kind == 2);
    i_compiled = true;
    // If argument2 is the highest used, Args is 3; with none it is 0.
    i_Args = Code_HighestArgument + 1;
    i_ArgArray = Code_ArgumentArray;
    return true;
}
