/*
 * Turns the UTF-16 text into a list of RToken1 lexemes, each with its symbol code, its text and
 * its 1-based position, and ends every successful list with tkEnd. One loop skips blanks and
 * comments, then tries identifiers and keywords, numbers, quoted strings, two-character symbols
 * and one-character symbols, in that order. The first character that none of these accepts stops
 * the scan with "Unexpected symbol.", an empty list and false.
 */
#include "script/Code_Error.h"
#include "script/Code_Phases.h"

namespace {
// Only ASCII letters and _ count; any other letter starts no token and is reported.
bool IsLetter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool IsHex(char16_t c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The match is exact and case-sensitive, so Begin stays an identifier. The word operators get
// operator codes, with and and or sharing the codes of && and ||.
int Keyword(const std::u16string& w) {
    static const struct {
        const char16_t* word;
        int code;
    } kKeywords[] = {
        {u"begin", tkBegin},       {u"end", tkEndBlock},    {u"if", tkIf},         {u"then", tkThen},
        {u"else", tkElse},         {u"while", tkWhile},     {u"do", tkDo},         {u"for", tkFor},
        {u"until", tkUntil},       {u"repeat", tkRepeat},   {u"exit", tkExit},     {u"break", tkBreak},
        {u"continue", tkContinue}, {u"with", tkWith},       {u"return", tkReturn}, {u"switch", tkSwitch},
        {u"case", tkCase},         {u"default", tkDefault}, {u"var", tkVarDecl},   {u"globalvar", tkGlobalVar},
        {u"and", opAnd},           {u"or", opOr},           {u"not", opNot},       {u"div", opIntDiv},
        {u"mod", opMod},           {u"xor", opXor}};
    for (const auto& k : kKeywords)
        if (w == k.word) return k.code;
    return tkIdent;
}

// This table is tried before the one-character one, so <= is one token. := and = both give
// tkAssign; != and <> both give opNotEqual.
int TwoCharSymbol(char16_t a, char16_t b) {
    static const struct {
        char a, b;
        int code;
    } kTwo[] = {{':', '=', tkAssign},    {'+', '=', tkAddAssign}, {'-', '=', tkSubAssign}, {'*', '=', tkMulAssign},
                {'/', '=', tkDivAssign}, {'&', '&', opAnd},       {'|', '|', opOr},        {'<', '=', opLessEqual},
                {'=', '=', opEqual},     {'!', '=', opNotEqual},  {'<', '>', opNotEqual},  {'>', '=', opGreaterEqual},
                {'|', '=', tkOrAssign},  {'&', '=', tkAndAssign}, {'^', '=', tkXorAssign}, {'<', '<', opShl},
                {'>', '>', opShr},       {'^', '^', opXor}};
    for (const auto& t : kTwo)
        if (a == static_cast<char16_t>(t.a) && b == static_cast<char16_t>(t.b)) return t.code;
    return tkNone;
}

int OneCharSymbol(char16_t c) {
    switch (c) {
    case '!': return opNot;
    case '&': return opBitAnd;
    case '(': return tkOpen;
    case ')': return tkClose;
    case '*': return opMul;
    case '+': return opPlus;
    case ',': return tkComma;
    case '-': return opMinus;
    case '.': return tkDot;
    case '/': return opDiv;
    case ':': return tkColon;
    case ';': return tkSemicolon;
    case '<': return opLess;
    case '=': return tkAssign;
    case '>': return opGreater;
    case '[': return tkOpenIndex;
    case ']': return tkCloseIndex;
    case '^': return opBitXor;
    // { and } give the same codes as begin and end.
    case '{': return tkBegin;
    case '|': return opBitOr;
    case '}': return tkEndBlock;
    case '~': return opBitNot;
    default: return tkNone;
    }
}
}  // namespace

bool Code_Phase1(const CCode* code, const std::u16string& source, RTokenList1& out) {
    ErrorPending = false;
    out.clear();
    const std::u16string t = source + u"   ";
    const std::size_t n = t.size();
    std::size_t i = 0;  // 0-based; positions are i + 1
    auto emit = [&](int symbol, std::size_t start, std::size_t len) {
        RToken1 tok;
        tok.symbol = symbol;
        tok.str = t.substr(start, len);
        tok.position = static_cast<int>(start) + 1;
        out.push_back(std::move(tok));
    };
    // Each pass treats every unit up to 32, control characters included, as a blank, then reads
    // one lexeme.
    for (;;) {
        while (i < n && t[i] <= 32) ++i;
        if (i >= n) {
            RToken1 end;
            end.symbol = tkEnd;
            end.position = static_cast<int>(i) + 1;
            out.push_back(std::move(end));
            return true;
        }
        char16_t c = t[i];
        char16_t next = i + 1 < n ? t[i + 1] : 0;
        if (c == '/' && next == '/') {
            while (i < n && t[i] != 13 && t[i] != 10) ++i;
            ++i;
            continue;
        }
        if (c == '/' && next == '*') {
            while (!(t[i] == '*' && i + 1 < n && t[i + 1] == '/') && i + 1 < n) ++i;
            i += 2;
            continue;
        }
        if (IsLetter(c)) {
            std::size_t s = i;
            while (i < n && (IsLetter(t[i]) || IsDigit(t[i]))) ++i;
            std::u16string w = t.substr(s, i - s);
            int k = Keyword(w);
            RToken1 tok;
            tok.symbol = k;
            tok.str = std::move(w);
            tok.position = static_cast<int>(s) + 1;
            out.push_back(std::move(tok));
            continue;
        }
        // A number is $ followed by hex digits, or digits and dots in any mix, so 1.2.3 is one
        // token whose value is worked out in phase 2. A dot starts a number only before a digit,
        // as in .5; otherwise it is tkDot.
        if (IsDigit(c) || c == '$' || (c == '.' && IsDigit(next))) {
            std::size_t s = i;
            if (c == '$') {
                ++i;
                while (i < n && IsHex(t[i])) ++i;
            } else {
                while (i < n && (IsDigit(t[i]) || t[i] == '.')) ++i;
            }
            emit(tkNumber, s, i - s);
            continue;
        }
        // There are no escapes: the string ends at the next matching quote and may cross lines,
        // and its position is that of the opening quote.
        if (c == '"' || c == '\'') {
            std::size_t s = i + 1;
            std::size_t e = s;
            while (e < n && t[e] != c) ++e;
            RToken1 tok;
            tok.symbol = tkString;
            tok.str = t.substr(s, e - s);
            tok.position = static_cast<int>(i) + 1;
            out.push_back(std::move(tok));
            i = e + 1;
            continue;
        }
        if (i + 1 < n) {
            int two = TwoCharSymbol(c, next);
            if (two != tkNone) {
                emit(two, i, 2);
                i += 2;
                continue;
            }
        }
        int one = OneCharSymbol(c);
        if (one != tkNone) {
            emit(one, i, 1);
            ++i;
            continue;
        }
        Error_InCode(code, static_cast<int>(i) + 1, "Unexpected symbol.");
        out.clear();
        return false;
    }
}
