// Recursive-descent parser: one routine per grammar rule. Each takes the index
// of its first token and returns the index of the first token after what it
// consumed; after an error every routine returns at once.
#include "core/Support_Numbers.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Phases.h"

namespace {

// Holds a reference to the token list, which must outlive it, and the current nesting depth.
// Errors are not returned: they are left pending in ErrorPending, which Failed reads.
class Parser {
public:
    Parser(const CCode* code, const RTokenList2& t) : p_code(code), p_t(t) {}

    bool Failed() const { return ErrorPending; }

    // program: block | statement*
    void Program(RToken& root) {
        // The whole text is either one braced block or a list of statements gathered into a
        // tkBlock; empty text gives a tkEnd root.
        const RToken2& first = At(0);
        if (first.symbol == tkEnd) {
            root.kind = tkEnd;
            root.position = first.position;
            return;
        }
        if (first.symbol == tkBegin) {
            // No semicolons are skipped after the closing brace here.
            if (!Enter(0)) return;
            int i = StatementBody(0, root);
            Leave();
            // So "{ } x = 1" fails, because a single block must make up the whole program.
            if (!Failed() && At(i).symbol != tkEnd) Error(i, "Program ends before end of the code.");
            return;
        }
        root.kind = tkBlock;
        root.position = first.position;
        int i = 0;
        while (!Failed() && At(i).symbol != tkEnd) {
            root.items.emplace_back();
            i = Statement(i, root.items.back());
        }
    }

    // the expression entry: empty text gives the constant 0
    void ExpressionRoot(RToken& root) {
        if (At(0).symbol == tkEnd) {
            root.kind = tkConst;
            root.value = RValue(0.0);
            root.position = At(0).position;
            return;
        }
        Expression(0, root);
    }

private:
    const RToken2& At(int i) const {
        std::size_t k = static_cast<std::size_t>(i);
        // Any index past the end reads the last token, which is tkEnd, so lookahead never
        // overruns. Code_Phase3 refuses an empty list before back() could be reached.
        return k < p_t.size() ? p_t[k] : p_t.back();
    }
    int Sym(int i) const { return At(i).symbol; }
    int Pos(int i) const { return At(i).position; }
    // Returns i only so that callers can write return Error(...); the failure itself is signalled
    // through ErrorPending.
    int Error(int i, const char* message) {
        Error_InCode(p_code, Pos(i), message);
        return i;
    }
    // Bounds the nesting of statements and expressions.
    bool Enter(int i) {
        if (++p_depth > kMaxParseDepth) {
            Error(i, "Code nested too deeply.");
            return false;
        }
        return true;
    }
    void Leave() { --p_depth; }
    int SkipSemicolons(int i) const {
        while (Sym(i) == tkSemicolon) ++i;
        return i;
    }

    // statement: one of the statement forms, then any number of ';'
    int Statement(int i, RToken& node) {
        if (Failed()) return i;
        if (!Enter(i)) return i;
        i = StatementBody(i, node);
        Leave();
        if (Failed()) return i;
        return SkipSemicolons(i);
    }

    int StatementBody(int i, RToken& node) {
        node.position = Pos(i);
        switch (Sym(i)) {
        case tkCall: return Call(i, node);
        case tkBegin: {
            // block: '{' statement* '}'
            node.kind = tkBlock;
            // As with most statements, the node's position is that of the token after its keyword
            // or brace.
            node.position = Pos(i + 1);
            ++i;
            while (Sym(i) != tkEndBlock) {
                if (Sym(i) == tkEnd) return Error(i, "Symbol } expected.");
                node.items.emplace_back();
                // The child reference stays valid, because during the call only the child's own
                // items change, not this vector.
                i = Statement(i, node.items.back());
                if (Failed()) return i;
            }
            return i + 1;
        }
        case tkIf: {
            // if: 'if' expression ['then'] statement ['else' statement]
            node.kind = tkIf;
            node.position = Pos(i + 1);
            // items[0] is the condition and [1] the then branch; an else adds [2]. The word then
            // is optional.
            node.items.resize(2);
            i = Expression(i + 1, node.items[0]);
            if (Failed()) return i;
            if (Sym(i) == tkThen) ++i;
            i = Statement(i, node.items[1]);
            if (Failed()) return i;
            if (Sym(i) == tkElse) {
                node.items.emplace_back();
                i = Statement(i + 1, node.items[2]);
            }
            return i;
        }
        case tkWhile:
        case tkWith: {
            // while / with: keyword expression ['do'] statement
            node.kind = Sym(i);
            node.position = Pos(i + 1);
            node.items.resize(2);
            i = Expression(i + 1, node.items[0]);
            if (Failed()) return i;
            if (Sym(i) == tkDo) ++i;
            return Statement(i, node.items[1]);
        }
        case tkDo: {
            // do: 'do' statement 'until' expression
            node.kind = tkDo;
            node.position = Pos(i + 1);
            node.items.resize(2);
            // The body comes first and the until condition last, in items[0] and items[1].
            i = Statement(i + 1, node.items[0]);
            if (Failed()) return i;
            if (Sym(i) != tkUntil) return Error(i, "Keyword until expected.");
            return Expression(i + 1, node.items[1]);
        }
        case tkFor: {
            // for: 'for' '(' statement expression [';'] statement ')' statement
            node.kind = tkFor;
            node.position = Pos(i + 1);
            // items holds [0] init, [1] condition, [2] step and [3] body. Init and step are
            // statements, which swallow trailing semicolons: in "for (i = 0; i < 3; i += 1) s" the
            // first ; goes with i = 0, and the second is skipped after the condition.
            if (Sym(i + 1) != tkOpen) return Error(i + 1, "Symbol ( expected.");
            node.items.resize(4);
            i = Statement(i + 2, node.items[0]);
            if (Failed()) return i;
            i = Expression(i, node.items[1]);
            if (Failed()) return i;
            if (Sym(i) == tkSemicolon) ++i;
            i = Statement(i, node.items[2]);
            if (Failed()) return i;
            if (Sym(i) != tkClose) return Error(i, "Symbol ) expected.");
            return Statement(i + 1, node.items[3]);
        }
        case tkRepeat: {
            // repeat: 'repeat' expression statement
            node.kind = tkRepeat;
            node.position = Pos(i + 1);
            node.items.resize(2);
            i = Expression(i + 1, node.items[0]);
            if (Failed()) return i;
            return Statement(i, node.items[1]);
        }
        case tkExit:
        case tkBreak:
        // These take no operands, and the position stays that of the keyword.
        case tkContinue: node.kind = Sym(i); return i + 1;
        case tkReturn: {
            // return: 'return' expression
            node.kind = tkReturn;
            node.position = Pos(i + 1);
            node.items.resize(1);
            return Expression(i + 1, node.items[0]);
        }
        case tkSwitch: {
            // switch: 'switch' expression '{' statement* '}'
            node.kind = tkSwitch;
            node.position = Pos(i + 1);
            // items[0] is the switched value; the statements follow as siblings, with case and
            // default as plain markers among them.
            node.items.resize(1);
            i = Expression(i + 1, node.items[0]);
            if (Failed()) return i;
            if (Sym(i) != tkBegin) return Error(i, "Symbol { expected.");
            ++i;
            while (Sym(i) != tkEndBlock) {
                if (Sym(i) == tkEnd) return Error(i, "Symbol } expected.");
                node.items.emplace_back();
                i = Statement(i, node.items.back());
                if (Failed()) return i;
            }
            return i + 1;
        }
        case tkCase: {
            // case: 'case' expression ':'
            node.kind = tkCase;
            node.position = Pos(i + 1);
            node.items.resize(1);
            // A case holds only its value; the statements it guards are the siblings that follow
            // it in the switch.
            i = Expression(i + 1, node.items[0]);
            if (Failed()) return i;
            if (Sym(i) != tkColon) return Error(i, "Symbol : expected.");
            return i + 1;
        }
        case tkDefault:
            // default: 'default' ':'
            node.kind = tkDefault;
            node.position = Pos(i + 1);
            if (Sym(i + 1) != tkColon) return Error(i + 1, "Symbol : expected.");
            return i + 2;
        case tkVarDecl:
        case tkGlobalVar: {
            // var / globalvar: keyword (name [','])*
            node.kind = Sym(i);
            node.position = Pos(i + 1);
            ++i;
            // Each name is a tkVar token from phase 2, stored as a constant node that carries the
            // variable index in ind. Commas are optional, so "var a b" declares two names. The
            // list ends at the first token that is not a variable, so a bare var declares none.
            while (Sym(i) == tkVar) {
                if (At(i).ind < kUserVariableBase) return Error(i, "Cannot redeclare a builtin variable.");
                RToken name;
                name.kind = tkConst;
                name.ind = At(i).ind;
                name.position = Pos(i);
                node.items.push_back(std::move(name));
                ++i;
                if (Sym(i) == tkComma) ++i;
            }
            return i;
        }
        // A lone ; is the empty statement.
        case tkSemicolon: node.kind = tkNone; return i + 1;
        case tkEnd: return Error(i, "Unexpected end of code reached.");
        default: return Assignment(i, node);
        }
    }

    // assignment: dotted-operand assignment-operator expression
    int Assignment(int i, RToken& node) {
        node.kind = tkAssign;
        node.position = Pos(i);
        node.items.resize(2);
        // The target is read with Dotted rather than Expression, so its = is not taken as a
        // comparison, and qualified or indexed targets such as a.b[1] work. A call or a constant
        // as the target fails.
        i = Dotted(i, node.items[0]);
        if (Failed()) return i;
        if (node.items[0].kind != tkVar) return Error(i, "Variable name expected.");
        int op = Sym(i);
        // Accepts 101 to 105 (=, :=, +=, -=, *=, /=) and 114 to 116 (|=, &=, ^=); ind keeps which
        // one was used.
        if (!((op >= tkAssign && op <= tkDivAssign) || (op >= tkOrAssign && op <= tkXorAssign)))
            return Error(i, "Assignment operator expected.");
        node.ind = op;
        return Expression(i + 1, node.items[1]);
    }

    // expression: the binary levels from the loosest to the tightest
    int Expression(int i, RToken& node) { return Binary(i, node, 1); }

    // Precedence runs loosest first: && || ^^; comparisons including =; | & ^ together; << >>; +
    // -; * / div mod. So a & b == c is (a & b) == c, and 1 + 2 * 3 is 1 + (2 * 3).
    static bool OnLevel(int level, int sym) {
        switch (level) {
        case 1: return sym == opAnd || sym == opOr || sym == opXor;
        case 2: return sym == tkAssign || (sym >= opLess && sym <= opGreater);
        case 3: return sym == opBitOr || sym == opBitAnd || sym == opBitXor;
        case 4: return sym == opShl || sym == opShr;
        case 5: return sym == opPlus || sym == opMinus;
        case 6: return sym == opMul || sym == opDiv || sym == opIntDiv || sym == opMod;
        default: return false;
        }
    }

    // Level 6 operands are unary terms, the tightest form.
    int Operand(int i, RToken& node, int level) { return level < 6 ? Binary(i, node, level + 1) : Unary(i, node); }

    // binary level: operand (operator operand)*, left-associative. A chain
    // is a loop, not a nesting: its length does not count against the limit.
    int Binary(int i, RToken& node, int level) {
        if (Failed()) return i;
        const int first = i;
        i = Operand(i, node, level);
        while (!Failed() && OnLevel(level, Sym(i))) {
            RToken bin;
            bin.kind = tkBinary;
            bin.ind = Sym(i);
            // The position is that of the chain's first operand, so every node of a - b - c points
            // at a.
            bin.position = Pos(first);
            bin.items.resize(2);
            bin.items[0] = std::move(node);
            // The right operand is parsed one level tighter, so the loop builds left-associative
            // trees: a - b - c becomes (a - b) - c.
            i = Operand(i + 1, bin.items[1], level);
            // node was moved into bin.items[0] first, so assigning bin back makes the old node its
            // left child.
            node = std::move(bin);
        }
        return i;
    }

    static bool IsUnary(int sym) { return sym == opNot || sym == opMinus || sym == opPlus || sym == opBitNot; }

    // unary: ('!' | '-' | '+' | '~') dotted | dotted
    int Unary(int i, RToken& node) {
        if (IsUnary(Sym(i))) {
            // Each unary operator costs one depth level, so a long run such as - - - x is bounded.
            // Its operand is a dotted term, so -a.b is -(a.b) and -2 * 3 is (-2) * 3.
            if (!Enter(i)) return i;
            node.kind = tkUnary;
            node.ind = Sym(i);
            node.position = Pos(i);
            node.items.resize(1);
            i = Dotted(i + 1, node.items[0]);
            Leave();
            return i;
        }
        return Dotted(i, node);
    }

    // dotted: primary ('.' variable)*
    int Dotted(int i, RToken& node) {
        if (Failed()) return i;
        i = Primary(i, node);
        // Each dot adds one depth level, held until the chain ends and then released all at once
        // through chained. The left part becomes items[0] of the next variable, so a.b.c is c
        // qualified by (b qualified by a).
        int chained = 0;
        while (!Failed() && Sym(i) == tkDot) {
            if (!Enter(i)) break;
            ++chained;
            ++i;
            if (Sym(i) != tkVar) {
                Error(i, "Variable name expected.");
                break;
            }
            RToken var;
            RToken qualifier = std::move(node);
            i = Variable(i, var, &qualifier);
            node = std::move(var);
        }
        p_depth -= chained;
        return i;
    }

    // primary: constant | call | variable | '(' expression ')' | unary
    int Primary(int i, RToken& node) {
        // Every primary, parentheses included, costs one depth level, which bounds nesting such as
        // ((((x)))).
        if (!Enter(i)) return i;
        int r = PrimaryBody(i, node);
        Leave();
        return r;
    }

    int PrimaryBody(int i, RToken& node) {
        switch (Sym(i)) {
        case tkConst:
            node.kind = tkConst;
            node.value = At(i).val;
            node.position = Pos(i);
            return i + 1;
        case tkCall: return Call(i, node);
        case tkVar: return Variable(i, node, nullptr);
        case tkOpen:
            // Parentheses leave no node of their own; the inner expression is the node.
            i = Expression(i + 1, node);
            if (Failed()) return i;
            if (Sym(i) != tkClose) return Error(i, "Symbol ) expected.");
            return i + 1;
        default:
            // Reached for a unary operator that follows another one, as in - -x, because Unary
            // parses its operand with Dotted.
            if (IsUnary(Sym(i))) return Unary(i, node);
            return Error(i, "Unexpected symbol in expression.");
        }
    }

    // call: name '(' [expression (',' expression)* [',']] ')'
    int Call(int i, RToken& node) {
        node.kind = tkCall;
        node.ind = At(i).ind;
        node.position = Pos(i);
        // Skipping two tokens works because phase 2 made a tkCall only when ( follows the name.
        i += 2;  // the name and '('
        if (Sym(i) == tkClose) {
            ++i;
        } else {
            for (;;) {
                node.items.emplace_back();
                i = Expression(i, node.items.back());
                if (Failed()) return i;
                // A trailing comma is allowed, so f(a, b,) has two arguments, but f(,) fails.
                if (Sym(i) == tkComma) {
                    ++i;
                    if (Sym(i) == tkClose) {
                        ++i;
                        break;
                    }
                } else if (Sym(i) == tkClose) {
                    ++i;
                    break;
                } else if (Sym(i) == tkEnd) {
                    return Error(i, "Symbol ) expected.");
                } else {
                    return Error(i, "Symbol , or ) expected.");
                }
            }
        }
        int argc = node.itemnumb();
        int want = Function_ArgCount(node.ind);
        // A negative count from Function_ArgCount accepts any number of arguments up to
        // kMaxFunctionArgs. The error points at the closing ).
        if (argc > kMaxFunctionArgs || (want >= 0 && want != argc))
            return Error(i - 1, "Wrong number of arguments to function or script.");
        return i;
    }

    // variable: name ['[' [expression (',' expression)* [',']] ']']
    int Variable(int i, RToken& node, RToken* qualifier) {
        node.kind = tkVar;
        node.ind = At(i).ind;
        node.position = Pos(i);
        // items[0] is always the qualifier, either the one given or the constant kUnqualified.
        // Indexes follow as [1] and [2], and a[] has none.
        node.items.emplace_back();
        if (qualifier) {
            node.items[0] = std::move(*qualifier);
        } else {
            node.items[0].kind = tkConst;
            node.items[0].value = RValue(static_cast<double>(kUnqualified));
            node.items[0].position = Pos(i);
        }
        ++i;
        if (Sym(i) != tkOpenIndex) return i;
        ++i;
        if (Sym(i) == tkCloseIndex) return i + 1;
        for (;;) {
            node.items.emplace_back();
            i = Expression(i, node.items.back());
            if (Failed()) return i;
            if (Sym(i) == tkComma) {
                ++i;
                if (Sym(i) == tkCloseIndex) {
                    ++i;
                    break;
                }
            } else if (Sym(i) == tkCloseIndex) {
                ++i;
                break;
            } else if (Sym(i) == tkEnd) {
                return Error(i, "Symbol ] expected.");
            } else {
                return Error(i, "Symbol , or ] expected.");
            }
        }
        // All indexes are parsed before the count is checked; more than three items means more
        // than two indexes.
        if (node.itemnumb() > 3) return Error(i, "Only 1- and 2-dimensional arrays are supported.");
        return i;
    }

    const CCode* p_code;
    const RTokenList2& p_t;
    // Raised by Enter and lowered by Leave, and by Dotted's release at the end of a chain.
    int p_depth = 0;
};

}  // namespace

bool Code_Phase3(const CCode* code, const RTokenList2& in, bool expression, RToken& root) {
    ErrorPending = false;
    // The root starts empty, whatever the caller passed in.
    root = RToken();
    if (in.empty()) return false;
    Parser p(code, in);
    if (expression) p.ExpressionRoot(root);
    else p.Program(root);
    // Success simply means that no error is pending after the parse.
    return !ErrorPending;
}
