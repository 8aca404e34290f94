// The compiler: tokens, literal values, the parser's messages with their
// positions, the post-pass and folding.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/Support_Various.h"
#include "script/Code_Function.h"
#include "script/Code_Phases.h"
#include "tests/script/ScriptWorld.h"

namespace {

// "at position N: message" of a program error, " position N: message" of an expression error.
std::pair<int, std::string> PositionAndMessage(const std::string& error) {
    // Takes the last "position " so the number is the one just before the message. Worked: in
    // "position 7: x", "position " is 9 characters, so the digits start at p + 9 = 9, the colon is
    // at 10, the number has length 10 - 0 - 9 = 1 and reads 7, and the message starts two
    // characters later as "x".
    auto p = error.rfind("position ");
    // With no position in the text, the whole text is returned with -1, so a compile that succeeds
    // and gives "" comes out as {-1, ""}.
    if (p == std::string::npos) return {-1, error};
    auto colon = error.find(": ", p);
    return {std::stoi(error.substr(p + 9, colon - p - 9)), error.substr(colon + 2)};
}

// Runs only the compiler's first phase and renders each token as its text, a slash and its numeric
// symbol, with the end token as "<end>". A first-phase failure gives the single entry "<error>".
std::vector<std::string> Tokens(const std::string& text) {
    RTokenList1 list;
    // The second argument is false, as for the program texts in this file, while the expression
    // texts pass true.
    CCode code(text, false);
    std::vector<std::string> out;
    // The first phase reads UTF-16 text, which is also why the error positions below count UTF-16
    // units.
    if (!Code_Phase1(&code, String_Utf8ToUtf16(text), list)) return {"<error>"};
    for (const RToken1& t : list) {
        if (t.symbol == tkEnd) out.push_back("<end>");
        else out.push_back(String_Utf16ToUtf8(t.str) + "/" + std::to_string(t.symbol));
    }
    return out;
}

using V = std::vector<std::string>;

TEST(Lexer, TokensCommentsAndLiterals) {
    // "//" starts a line comment, so c is dropped.
    EXPECT_EQ(Tokens("a=b//c"), (V{"a/0", "=/101", "b/0", "<end>"}));
    // A space between the slashes makes two division tokens, not a comment.
    EXPECT_EQ(Tokens("a/ /b"), (V{"a/0", "//213", "//213", "b/0", "<end>"}));
    EXPECT_EQ(Tokens("/*/ x"), (V{"x/0", "<end>"}));
    EXPECT_EQ(Tokens("/* a /* b */ c */"), (V{"c/0", "*/212", "//213", "<end>"}));
    // Only lowercase begin is a keyword; Begin and IF come out with symbol 0, like the plain names
    // a and b above.
    EXPECT_EQ(Tokens("Begin IF begin"), (V{"Begin/0", "IF/0", "begin/11", "<end>"}));
    // A lone "$", a leading dot and a trailing dot are each still read as one number token.
    EXPECT_EQ(Tokens("$1F $ .5 5."), (V{"$1F/1", "$/1", ".5/1", "5./1", "<end>"}));
    EXPECT_EQ(Tokens("'it\"s'"), (V{"it\"s/2", "<end>"}));
    EXPECT_EQ(Tokens("\"a"), (V{"a   /2", "<end>"}));
    // A number ends at the first letter, so 1e5 has no exponent and splits into 1 and the name e5,
    // while extra dots stay inside one number token.
    EXPECT_EQ(Tokens("5.x 1e5 1.2.3"), (V{"5./1", "x/0", "1/1", "e5/0", "1.2.3/1", "<end>"}));
    // ":=" gets the same symbol as "=", "xor" the same as "^^", and "{" and "}" the same as begin
    // (11) in the line above.
    EXPECT_EQ(Tokens(":= <> ^^ xor ^ ^= { }"),
              (V{":=/101", "<>/207", "^^/216", "xor/216", "^/219", "^=/116", "{/11", "}/12", "<end>"}));
    // A line comment ends at the CR LF, and a block comment left open runs to the end of the text
    // without an error.
    EXPECT_EQ(Tokens("a // comment\r\nb /* open"), (V{"a/0", "b/0", "<end>"}));
}

TEST(Lexer, UnexpectedSymbols) {
    ScriptWorld w;
    // In each text the offending character is the second one, so positions start at 1, and the two
    // UTF-8 bytes of é still count as a single position.
    for (const char* text : {"x%2", "x?2", "x#2", "x@2", "x\\2", "x\xC3\xA9"}) {
        auto pm = PositionAndMessage(w.CompileError(text));
        EXPECT_EQ(pm.first, 2) << text;
        EXPECT_EQ(pm.second, "Unexpected symbol.") << text;
    }
    // positions count UTF-16 units: the emoji inside the string takes two
    auto pm = PositionAndMessage(w.CompileError("s = \"\xF0\x9F\x98\x80\" % 1"));
    // Worked: s, space, =, space and the quote take positions 1 to 5, the emoji takes 6 and 7 as a
    // surrogate pair, then quote 8, space 9 and % at 10.
    EXPECT_EQ(pm.first, 10);
}

TEST(NameResolution, LiteralValuesMatchExactlyRoundedReferences) {
    // The literals include big integers, long fractions, hex with and without digits and multi-dot
    // forms, each compared with the reference script's value.
    const std::vector<std::string> literals = {"0.3",
                                               "1.73365",
                                               "12.5",
                                               ".25",
                                               "$ff",
                                               "$FF",
                                               "1.2.3",
                                               "$",
                                               "0.1",
                                               "123456789012345678901234567890",
                                               "3.14159265358979323846",
                                               "0.000001",
                                               "9007199254740993",
                                               "$FFFFFFFFFFFFFFFFF",
                                               "99.99",
                                               "5."};
    std::string cmd = std::string("python3 ") + TEST_SOURCE_DIR + "/script/literal_ref.py";
    // Each literal is passed to the script as its own shell-quoted argument, and the script gives
    // one line back for each one, in the same order.
    for (const auto& l : literals) cmd += " '" + l + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128];
    for (const auto& l : literals) {
        ASSERT_NE(fgets(line, sizeof line, p), nullptr) << "python3 gave too few lines";
        // The newline is cut off before the line is parsed with strtod.
        line[strcspn(line, "\n")] = 0;
        double ours = Code_LiteralValue(String_Utf8ToUtf16(l));
        char hex[64];
        // "%a" prints the exact bits of our double, so a mismatch in the last bit is visible in
        // the failure message.
        std::snprintf(hex, sizeof hex, "%a", ours);
        EXPECT_EQ(ours, std::strtod(line, nullptr)) << l << ": ours " << hex << ", reference " << line;
    }
    // A nonzero status from pclose means the reference script itself failed.
    ASSERT_EQ(pclose(p), 0);
    // the rule's own consequence: 0.3 is the double just above 0.3
    EXPECT_EQ(Code_LiteralValue(u"0.3"), 0.30000000000000004);
    // Dots after the first are skipped while their digits are kept, so "1.2.3" reads as 1.23.
    EXPECT_EQ(Code_LiteralValue(u"1.2.3"), 1.23);
}

// The test handlers: one returns the absolute value of its first argument only, and the other
// returns how many arguments it got.
void AbsHandler(CInstance*, CInstance*, int, RValue* args, RValue& r) { r = RValue(std::fabs(args[0].val)); }
void AnyHandler(CInstance*, CInstance*, int argc, RValue*, RValue& r) { r = RValue(static_cast<double>(argc)); }

void RegisterTestFunctions() {
    // The function table persists between tests, so the two rows are added only while it is still
    // empty.
    if (Function_Count() > 0) return;
    Function_Add("abs", AbsHandler, 1);
    // A count of -1 accepts any number of arguments at compile time, from none up to 16, as the
    // parser cases below check.
    Function_Add("count_args", AnyHandler, -1);
}

TEST(NameResolution, CallsConstantsAndVariables) {
    ScriptWorld w;
    RegisterTestFunctions();
    w.DefineConstant("c_red", RValue(255.0));
    // An unknown call is reported at position 1, the start of its name.
    EXPECT_EQ(PositionAndMessage(w.CompileError("foo(1)")),
              std::make_pair(1, std::string("Unknown function or script: foo")));
    // A constant's name followed by parentheses is not a call target and is reported as an unknown
    // function.
    EXPECT_EQ(PositionAndMessage(w.CompileError("x = c_red(1)")).second, "Unknown function or script: c_red");
    EXPECT_EQ(w.Eval("c_red").value.val, 255);
    // The same name always maps to the same variable index, and these indices start at 100000 or
    // above.
    EXPECT_EQ(Variable_GetIndex("some_name"), Variable_GetIndex("some_name"));
    EXPECT_GE(Variable_GetIndex("some_name"), 100000);
    // a script named like a built-in function is called in its place; its
    // bare name is its index
    ASSERT_EQ(w.AddScript("first", "return 1"), 0);
    ASSERT_EQ(w.AddScript("abs", "return 42"), 1);
    // The script named abs, index 1, is called in place of the built-in, so the result is 42 and
    // not 3.
    EXPECT_EQ(w.Eval("abs(-3)").value.val, 42);
    EXPECT_EQ(w.Eval("abs").value.val, 1);
}

// One parser case: the source text, the 1-based position the error names, and the exact message.
struct ErrorCase {
    const char* text;
    int position;
    const char* message;
};

TEST(Parser, MessagesAndPositions) {
    ScriptWorld w;
    RegisterTestFunctions();
    // A built-in variable whose getter always yields 1, so the var and globalvar cases below can
    // try to redeclare it.
    Variable_AddBuiltIn(
        "x_builtin",
        [](CInstance*, int, RValue& v) {
            v = RValue(1.0);
            return true;
        },
        nullptr, false);
    // An error at the end of the text points at its last character.
    const ErrorCase cases[] = {
        {"{ a = 1 } b = 2", 11, "Program ends before end of the code."},
        {"{ a = 1 };", 10, "Program ends before end of the code."},
        {"if", 2, "Unexpected symbol in expression."},
        {"if x", 4, "Unexpected end of code reached."},
        {"{ a = 1", 7, "Symbol } expected."},
        {"switch (1) a = 1", 12, "Symbol { expected."},
        {"switch (1) { case 1: a = 1", 26, "Symbol } expected."},
        {"for i = 0", 5, "Symbol ( expected."},
        {"for (i = 0; i < 3; i += 1 s = 1", 27, "Symbol ) expected."},
        {"x = (1 + 2", 10, "Symbol ) expected."},
        {"switch (1) { case 1 a = 1 }", 21, "Symbol : expected."},
        {"switch (1) { default a = 1 }", 22, "Symbol : expected."},
        {"do x = 1 while 1", 10, "Keyword until expected."},
        {"var x_builtin;", 5, "Cannot redeclare a builtin variable."},
        {"globalvar a, x_builtin", 14, "Cannot redeclare a builtin variable."},
        {"5 = x", 3, "Variable name expected."},
        {"a.(b) = 1", 3, "Variable name expected."},
        {"x++", 2, "Assignment operator expected."},
        {"x == 5", 3, "Assignment operator expected."},
        {"return;", 7, "Unexpected symbol in expression."},
        {"var a = 1", 7, "Unexpected symbol in expression."},
        {"x = abs(1 2)", 11, "Symbol , or ) expected."},
        {"x = abs(1", 9, "Symbol ) expected."},
        {"x = abs(1, 2)", 13, "Wrong number of arguments to function or script."},
        {"x = abs()", 9, "Wrong number of arguments to function or script."},
        {"x = count_args(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", 57,
         "Wrong number of arguments to function or script."},
        {"a[1 2] = 0", 5, "Symbol , or ] expected."},
        {"a[1", 3, "Symbol ] expected."},
        {"a[1, 2, 3] = 0", 12, "Only 1- and 2-dimensional arrays are supported."},
        {"\"abc\".x = 1", 1, "Left hand side must be a real value."},
        {"x = 1 / 0", 9, "Division by 0."},
        {"x = \"a\" + 1", 11, "Wrong type of arguments to +."},
        {"x = !\"a\"", 6, "Wrong type of arguments to unary operator."},
    };
    // Both the message and the position are checked. Worked: "x = abs(1, 2)" has 13 characters,
    // and the error points at the last one, the closing parenthesis.
    for (const auto& c : cases) {
        std::string err = w.CompileError(c.text);
        auto pm = PositionAndMessage(err);
        EXPECT_EQ(pm.second, c.message) << c.text << "\n" << err;
        EXPECT_EQ(pm.first, c.position) << c.text << "\n" << err;
    }
    // a script takes any number up to 16 at compile time, never 17
    ASSERT_EQ(w.AddScript("scr", "return 0"), 0);
    // A script accepts three arguments at compile time even though its text reads none.
    EXPECT_EQ(w.CompileError("scr(1,2,3)"), "");
    EXPECT_EQ(PositionAndMessage(w.CompileError("scr(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)")).second,
              "Wrong number of arguments to function or script.");
    EXPECT_EQ(w.CompileError("x = count_args()"), "");
    EXPECT_EQ(w.CompileError("x = count_args(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)"), "");
    // A trailing comma before the closing parenthesis is accepted, so abs still gets one argument.
    EXPECT_EQ(w.CompileError("x = abs(1,)"), "");
}

TEST(Parser, AcceptedForms) {
    ScriptWorld w;
    for (const char* text :
         {"a = 1 b = 2", ";;a = 1;;", "{ a = 1 }", "if x then y = 1 else y = 2", "if (x) {y = 1} else {y = 2}",
          "while x do x -= 1", "for (i = 0; i < 10; i += 1) s += i", "for (i = 0 i < 10 i += 1) s += i", "var a, b c;",
          "a[] = 1", "a := 1", "x |= 1; x &= 1; x ^= 1", "begin a = 1 end", "repeat 3 a += 1", "with (all) do x = 1",
          "", "   "}) {
        // Optional semicolons, then and do, :=, begin and end, and the empty or blank texts all
        // compile with no message.
        EXPECT_EQ(w.CompileError(text), "") << text;
    }
}

TEST(Parser, DeepNestingIsACompileError) {
    ScriptWorld w;
    // Each of the five texts nests 5000 deep in its own way: parentheses, if statements, unary
    // minus, dotted access and blocks. Each one gives the same nesting message, while 100
    // parentheses compile.
    std::string deep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_EQ(PositionAndMessage(w.CompileError(deep)).second, "Code nested too deeply.");
    std::string ifs;
    for (int k = 0; k < 5000; ++k) ifs += "if x ";
    ifs += "y = 1";
    EXPECT_EQ(PositionAndMessage(w.CompileError(ifs)).second, "Code nested too deeply.");
    std::string unary = "x = " + std::string(5000, '-') + "1";
    EXPECT_EQ(PositionAndMessage(w.CompileError(unary)).second, "Code nested too deeply.");
    std::string dots = "x = a";
    for (int k = 0; k < 5000; ++k) dots += ".b";
    EXPECT_EQ(PositionAndMessage(w.CompileError(dots)).second, "Code nested too deeply.");
    std::string blocks = std::string(5000, '{') + std::string(5000, '}');
    EXPECT_EQ(PositionAndMessage(w.CompileError(blocks)).second, "Code nested too deeply.");
    // moderate nesting is fine
    EXPECT_EQ(w.CompileError("x = " + std::string(100, '(') + "1" + std::string(100, ')')), "");
}

// Operators chained in one expression are not nesting: any number of terms
// compiles and runs (folded when constant); the limit still holds for real
// nesting inside the chain.
TEST(Parser, LongOperatorChains) {
    ScriptWorld w;
    CInstance* a = w.Add(0);
    // Each chain gets 99999 extra terms. Worked: sum is 1 plus 99999 times 1, so 100000. In folded
    // each term adds 1, whether written "- -1" or "+ 1", so 100000. In mixed, with y = 2, 66666
    // terms add 4 and the 33333 terms where k is a multiple of 3 subtract 1.
    std::string sum = "y = 1; x = y", folded = "x = 1", mixed = "y = 2; x = 0";
    for (int k = 1; k < 100000; ++k) {
        sum += " + y";
        folded += k % 2 ? " - -1" : " + 1";
        mixed += k % 3 ? " + y * 2" : " - y div 2";
    }
    auto r = w.Run(sum, a);
    ASSERT_TRUE(r.ok) << r.error.substr(0, 200);
    EXPECT_EQ(w.Get(a, "x").val, 100000);
    r = w.Run(folded, a);
    ASSERT_TRUE(r.ok) << r.error.substr(0, 200);
    EXPECT_EQ(w.Get(a, "x").val, 100000);
    // Cutting "x = " leaves the constant chain alone, compiled as an expression, and it gets the
    // same kind as "1 + 2" below.
    CCode constant(folded.substr(4), true);
    ASSERT_TRUE(constant.Compile());
    EXPECT_EQ(constant.Kind(), 3);
    r = w.Run(mixed, a);
    ASSERT_TRUE(r.ok) << r.error.substr(0, 200);
    EXPECT_EQ(w.Get(a, "x").val, 66666 * 4.0 - 33333);
    std::string strings = "x = \"\"";
    for (int k = 0; k < 100000; ++k) strings += " + \"ab\"";
    // 100000 string concatenations in one expression also compile.
    CCode text(strings, false);
    ASSERT_TRUE(text.Compile());
    std::string cmp = "x = y";
    // With y = 1 the chain alternates: 1 < 1 gives 0, 0 < 1 gives 1, and so on, so after an even
    // number of comparisons (100000) x is 1.
    for (int k = 0; k < 100000; ++k) cmp += " < y";
    r = w.Run("y = 1; " + cmp, a);
    ASSERT_TRUE(r.ok) << r.error.substr(0, 200);
    EXPECT_EQ(w.Get(a, "x").val, 1);
    std::string nested = "x = 1";
    for (int k = 0; k < 1000; ++k)
        nested += k == 500 ? " + " + std::string(300, '(') + "1" + std::string(300, ')') : std::string(" + (1)");
    EXPECT_EQ(PositionAndMessage(w.CompileError(nested)).second, "Code nested too deeply.");
}

TEST(CompiledCode, KindsArgumentsAndRecompiling) {
    ScriptWorld w;
    // Registers the argument variables so that argument0 and the others compile as names.
    ScriptWorld::RegisterArgumentVariables();
    // An empty expression compiles to a constant whose value is 0.
    CCode empty("", true);
    ASSERT_TRUE(empty.Compile());
    EXPECT_EQ(empty.Kind(), 3);
    EXPECT_EQ(empty.Value().val, 0);
    CCode emptyProgram("  ", false);
    ASSERT_TRUE(emptyProgram.Compile());
    EXPECT_EQ(emptyProgram.Token().kind, tkEnd);
    CCode sum("1 + 2", true);
    ASSERT_TRUE(sum.Compile());
    EXPECT_EQ(sum.Kind(), 3);
    EXPECT_EQ(sum.Value().val, 3);
    CCode var("x + 2", true);
    ASSERT_TRUE(var.Compile());
    // A variable in the expression gives kind 2, not the constant kind 3.
    EXPECT_EQ(var.Kind(), 2);
    CCode args("a = argument3 + argument0", false);
    ASSERT_TRUE(args.Compile());
    // Args is the highest argumentN number plus one, so argument3 gives 4, whichever arguments are
    // used below it.
    EXPECT_EQ(args.Args(), 4);
    EXPECT_FALSE(args.ArgsArray());
    CCode arr("a = argument[1]", false);
    ASSERT_TRUE(arr.Compile());
    // Indexing argument[...] sets ArgsArray and leaves Args at 0.
    EXPECT_EQ(arr.Args(), 0);
    EXPECT_TRUE(arr.ArgsArray());
    // A second Compile on the same code fails, and the error lands in the global ErrorText at
    // position 1.
    EXPECT_FALSE(arr.Compile());
    auto pm = PositionAndMessage(ErrorText);
    EXPECT_EQ(pm, std::make_pair(1, std::string("Internal Error: Recompiling compiled code.")));
    EXPECT_EQ(arr.Token().kind, tkBlock);  // the first tree stays
}

TEST(PostPass, LocalsFixedQualifiersAndFolding) {
    ScriptWorld w;
    w.DefineConstant("obj_wall", RValue(3.0));
    // The x used before "var x" stays an unqualified fixed variable, while the x assigned after it
    // becomes local.
    CCode c1("x = 1; var x; x = 2;", false);
    ASSERT_TRUE(c1.Compile());
    const RToken& root = c1.Token();
    ASSERT_EQ(root.itemnumb(), 3);
    EXPECT_EQ(root.items[0].items[0].kind, tkFixedVar);
    EXPECT_EQ(root.items[0].items[0].ind2, kUnqualified);
    EXPECT_EQ(root.items[2].items[0].ind2, kLocal);
    // A var inside an inner block still makes the later t outside the block local.
    CCode c2("if (a) { var t; } t = 3;", false);
    ASSERT_TRUE(c2.Compile());
    EXPECT_EQ(c2.Token().items[1].items[0].ind2, kLocal);
    // The constant part 2 * 3 is folded to 6 as the left operand of the addition.
    CCode c3("y = 2 * 3 + x", false);
    ASSERT_TRUE(c3.Compile());
    const RToken& bin = c3.Token().items[0].items[1];
    ASSERT_EQ(bin.kind, tkBinary);
    EXPECT_EQ(bin.items[0].kind, tkConst);
    EXPECT_EQ(bin.items[0].value.val, 6);
    // x + 1 + 2 groups as (x + 1) + 2, so the left operand stays a binary node and the 1 and 2 are
    // not folded together.
    CCode c4("y = x + 1 + 2", false);
    ASSERT_TRUE(c4.Compile());
    EXPECT_EQ(c4.Token().items[0].items[1].items[0].kind, tkBinary);
    // Constant qualifiers, other, global and constant arithmetic all compile to a fixed variable
    // or a constant.
    for (const char* q : {"obj_wall.x", "other.x", "global.score2", "(2 + 3).x", "-(2 + 3)", "1 + 2 * 3"}) {
        CCode c(q, true);
        ASSERT_TRUE(c.Compile()) << q;
        EXPECT_TRUE(c.Token().kind == tkFixedVar || c.Token().kind == tkConst) << q;
    }
    // Indexing keeps a qualified name an ordinary variable node.
    CCode indexed("obj_wall.x[2]", true);
    ASSERT_TRUE(indexed.Compile());
    EXPECT_EQ(indexed.Token().kind, tkVar);
    CCode str("\"ab\" + \"cd\"", true);
    ASSERT_TRUE(str.Compile());
    EXPECT_EQ(str.Value().str, "abcd");
    // A number times a string repeats the string.
    CCode rep("3 * \"ab\"", true);
    ASSERT_TRUE(rep.Compile());
    EXPECT_EQ(rep.Value().str, "ababab");
    EXPECT_EQ(w.Eval("1 < 2 == 1").value.val, 1);
    // The result 1 is what (2 | 1) & 1 = 3 & 1 gives, not the 3 that 2 | (1 & 1) would give.
    EXPECT_EQ(w.Eval("2 | 1 & 1").value.val, 1);
    // Two numbers side by side evaluate to the first one.
    EXPECT_EQ(w.Eval("1 2").value.val, 1);
    EXPECT_EQ(w.Eval("-(2 + 3)").value.val, -5);
}

TEST(PostPass, ManyLocalDeclarationsDoNotOverflow) {
    ScriptWorld w;
    std::string text = "var";
    // 12000 declarations cycle through 50 names, so each name is declared 240 times. The code
    // still runs, and v3 stays local and never reaches the instance.
    for (int k = 0; k < 12000; ++k) text += " v" + std::to_string(k % 50);
    text += "; v3 = 7; r = v3";
    CInstance* a = w.Add(0);
    auto r = w.Run(text, a);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Get(a, "r").val, 7);
    EXPECT_FALSE(w.Has(a, "v3"));
}

// The function table: scripts, then extension functions, then the rows by
// name; argument counts by callable id, and the compiler's count check.
TEST(FunctionTable, LookupOrderAndArgumentCounts) {
    ScriptWorld w;
    RegisterTestFunctions();
    Function_Add("ft_two", AnyHandler, 2);
    Function_Add("ft_any", AnyHandler, -1);
    // A 70-character name, which the 64-character lookup below still finds.
    Function_Add(std::string(70, 'f'), AnyHandler, 0);
    // The hook claims ft_two and ft_ext with id 7, which Function_Find reports as 500007.
    Function_FindExtension = [](std::string_view name, int& id) {
        if (name != "ft_two" && name != "ft_ext") return false;
        id = 7;
        return true;
    };
    Function_ExtensionArgCount = [](int id) { return id == 7 ? 3 : -100; };
    int rowAny = -1;
    ASSERT_TRUE(Function_Find("ft_any", rowAny));
    struct Case {
        const char* name;
        bool found;
        int id;
    } cases[] = {
        {"ft_two", true, 500007},  // an extension function hides the row
        {"ft_ext", true, 500007}, {"ft_any", true, rowAny}, {"FT_ANY", false, -1}, {"ft_none", false, -1},
    };
    for (const Case& c : cases) {
        // id starts at 42, so the cases show that a miss sets it to -1 and that lookup is
        // case-sensitive.
        int id = 42;
        EXPECT_EQ(Function_Find(c.name, id), c.found) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    int cut = -1;
    EXPECT_TRUE(Function_Find(std::string(64, 'f'), cut));  // names are cut to 64 characters
    // A script with the same name wins over both; script 0 is reported as 100000.
    ASSERT_EQ(w.AddScript("ft_two", "return 9"), 0);        // a script hides both
    int id = -1;
    EXPECT_TRUE(Function_Find("ft_two", id));
    EXPECT_EQ(id, 100000);

    const std::pair<int, int> counts[] = {
        {rowAny, -1}, {rowAny - 1, 2}, {100000, -1}, {499999, -1}, {500007, 3}, {-1, -100}, {Function_Count(), -100}};
    for (const auto& [callable, count] : counts) EXPECT_EQ(Function_ArgCount(callable), count) << callable;

    std::string sixteen = "ft_any(1";
    for (int i = 2; i <= 16; ++i) sixteen += "," + std::to_string(i);
    // ft_any takes up to 16 arguments but not 17, and ft_ext needs exactly the 3 its hook reports.
    EXPECT_EQ(w.CompileError("x = ft_any()"), "");
    EXPECT_EQ(w.CompileError("x = " + sixteen + ")"), "");
    EXPECT_NE(w.CompileError("x = " + sixteen + ",17)"), "");
    EXPECT_NE(w.CompileError("x = ft_ext(1, 2)"), "");
    EXPECT_EQ(w.CompileError("x = ft_ext(1, 2, 3)"), "");
    // The hooks are cleared so later tests do not see ft_ext.
    Function_FindExtension = nullptr;
    Function_ExtensionArgCount = nullptr;
}

}  // namespace
