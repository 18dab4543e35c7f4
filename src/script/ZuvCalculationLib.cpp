#include "script/ZuvCalculationLib.h"

#include <algorithm>
#include <charconv>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvNameFold.h"
#include "script/ZuvReaderLib.h"

namespace zuv {

namespace {

struct Messages {
    std::string undefined = Cp932(u8"未定義の変数：");
    std::string parenthesis = Cp932(u8"カッコが正しく閉じられていません");
    std::string wrongExpression = Cp932(u8"計算式が間違っています。");
    std::string calcError = Cp932(u8"計算中エラーが発生しました。");
    std::string undeclared = Cp932(u8"変数が宣言されていません:");
};

const Messages& Msg() {
    static const Messages m;
    return m;
}

// An item that fails whenever it is applied: stands for parentheses nested too deeply to follow.
constexpr char kFailOp = '!';

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
int32_t S(uint32_t v) { return static_cast<int32_t>(v); }
bool Lead(char c) { return IsLeadByte(static_cast<uint8_t>(c)); }

// Binding group of an operator code, strongest first.
int GroupOf(char op) {
    switch (op) {
        case 'a': case 'b': case 'c': return 1;
        case '8': case '9': return 2;
        case '2': case '3': return 3;
        case 'd': case 'e': case 'f': return 4;
        case '0': case '1': case '4': case '5': case 'i': case 'j': return 5;
        case '6': case '7': return 6;
        case 'h': return 7;
        default: return 0;
    }
}

char TwoCharOperator(char a, char b) {
    switch (a) {
        case '=': return b == '=' ? '0' : 0;
        case '!': return b == '=' ? '1' : 0;
        case '<': return b == '=' ? '4' : b == '<' ? '2' : 0;
        case '>': return b == '=' ? '5' : b == '>' ? '3' : 0;
        case '&': return b == '&' ? '6' : 0;
        case '|': return b == '|' ? '7' : 0;
        default: return 0;
    }
}

char OneCharOperator(char c) {
    switch (c) {
        case '*': return 'a';
        case '/': return 'b';
        case '%': return 'c';
        case '+': return '8';
        case '-': return '9';
        case '|': return 'd';
        case '&': return 'e';
        case '^': return 'f';
        case '=': return 'h';
        case '>': return 'i';
        case '<': return 'j';
        default: return 0;
    }
}

// True when some byte other than the last is a parenthesis or an operator character; anything
// else is a single operand and skips the tokenizer.
bool HasOperatorChar(std::string_view t) {
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        char c = t[i];
        if (Lead(c)) {
            ++i;
            continue;
        }
        switch (c) {
            case '(': case ')': case '!': case '%': case '&': case '*': case '+': case '-':
            case '/': case '<': case '=': case '>': case '^': case '|':
                return true;
            default: break;
        }
    }
    return false;
}

// Position of the partner of the opening character at t[open]: the next quote for a quote, the
// bracket that brings the nesting back to 0 otherwise (brackets inside quotes do not count).
// npos when there is none.
size_t Partner(std::string_view t, size_t open) {
    const char o = t[open];
    if (o == '"') {
        for (size_t i = open + 1; i < t.size(); ++i) {
            if (Lead(t[i])) {
                ++i;
                continue;
            }
            if (t[i] == '"') return i;
        }
        return std::string_view::npos;
    }
    int depth = 0;
    bool quote = false;
    for (size_t i = open; i < t.size(); ++i) {
        char c = t[i];
        if (Lead(c)) {
            ++i;
            continue;
        }
        if (c == '"') quote = !quote;
        if (quote) continue;
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') {
            if (--depth == 0) return i;
        }
    }
    return std::string_view::npos;
}

// A 64-bit integer literal: optional sign, then decimal digits or "$" and hexadecimal digits.
bool ParseInt64(std::string_view t, int64_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    uint64_t v = 0;
    if (i < t.size() && t[i] == '$') {
        ++i;
        if (i == t.size() || t.size() - i > 16) return false;
        for (; i < t.size(); ++i) {
            char c = t[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = (v << 4) | static_cast<uint64_t>(d);
        }
    } else {
        if (i == t.size()) return false;
        const uint64_t limit = negative ? (uint64_t(1) << 63) : (uint64_t(1) << 63) - 1;
        for (; i < t.size(); ++i) {
            char c = t[i];
            if (c < '0' || c > '9') return false;
            const uint64_t d = static_cast<uint64_t>(c - '0');
            if (v > (limit - d) / 10) return false;
            v = v * 10 + d;
        }
    }
    if (negative) v = ~v + 1;
    out = static_cast<int64_t>(v);
    return true;
}

// A number operand. Exactly 2^32 is not one: the parser's failure value is that number, so
// such a text has always been taken for a variable name.
bool NumberOperand(std::string_view t, int32_t& number) {
    if (t.empty()) return false;
    const char c = t[0];
    if (!((c >= '0' && c <= '9') || c == '$' || c == '+' || c == '-')) return false;
    int64_t v;
    if (!ParseInt64(t, v) || v == (int64_t(1) << 32)) return false;
    number = S(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    return true;
}

// The name part of an address (after the prefix, at most 255 bytes): up to the first '"', '(',
// '[' or '{'. Sets *rest to the text after the prefix.
std::string_view AddressName(std::string_view text, uint8_t* prefix, std::string_view* rest) {
    uint8_t p = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == '^')) {
        p = static_cast<uint8_t>(text[0]);
        text.remove_prefix(1);
    }
    // Cut at 255 bytes, never inside a double-byte character.
    size_t cut = 0;
    while (cut < text.size()) {
        size_t w = (Lead(text[cut]) && cut + 1 < text.size()) ? 2 : 1;
        if (cut + w > 255) break;
        cut += w;
    }
    text = text.substr(0, cut);
    size_t end = 0;
    while (end < text.size()) {
        char c = text[end];
        if (Lead(c) && end + 1 < text.size()) {
            end += 2;
            continue;
        }
        if (c == '"' || c == '(' || c == '[' || c == '{') break;
        ++end;
    }
    if (prefix) *prefix = p;
    if (rest) *rest = text;
    return text.substr(0, end);
}

// True when the last character of the text is a one-byte ']'.
bool EndsWithBracket(std::string_view t) {
    size_t i = 0, last = std::string_view::npos;
    while (i < t.size()) {
        last = i;
        i += (Lead(t[i]) && i + 1 < t.size()) ? 2 : 1;
    }
    return last != std::string_view::npos && last == t.size() - 1 && t[last] == ']';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Compiled forms

// A variable address as an operand writes it. Its index expressions are kept as texts and
// evaluated at every use, in the order written.
struct TZuvCalculation::TAddress {
    std::string text;  // the operand text, for messages
    std::string name;  // the name part after the prefix, as written
    std::string key;   // the look-up key of the name part
    size_t hash = 0;   // TValue::KeyHash(key)
    uint8_t prefix = 0;
    std::vector<std::string> indices;  // at most four
    // The compiled index expressions (null: compiled when evaluated), for the nesting they were
    // compiled for; see RunIndex.
    std::vector<std::unique_ptr<TProgram>> programs;

    // The last look-up of the name, and the store stamps that keep it right (see LookupAddress).
    struct TSeen {
        int level = 0;
        int store = -1;  // -1: nothing remembered
        int index = -1;
        uint64_t stamp[3] = {0, 0, 0};
    };
    mutable TSeen seen;
};

// An operand: a constant (quoted text or number) or a variable address.
struct TZuvCalculation::TOperand {
    bool variable = false;
    TReturnValue constant;
    bool decimal = false;  // an integer constant whose text is its decimal form
    TAddress address;
};

// The compiled form of one expression text.
struct TZuvCalculation::TProgram {
    enum : uint8_t { kBlank, kSingle, kPostfix };
    // What tokenizing does besides cutting the text, in its order: an increment (amount +1 or -1)
    // at a parenthesis depth, or the unbalanced-bracket message (amount 0).
    struct TAction {
        int32_t depth = 0;
        int32_t amount = 0;
        TAddress target;
    };
    // A postfix item: an operator code, or (op 0) the operand at that position.
    struct TItem {
        char op;
        int32_t operand;
    };

    uint8_t form = kBlank;
    std::string text;  // the text as given (the message of a single operand names it so)
    std::vector<TAction> actions;
    std::vector<TItem> items;
    std::vector<TOperand> operands;
    // The deepest parenthesis depth whose folding was checked against the nesting bound (-1:
    // none), and whether the bound was hit there.
    int32_t depth = -1;
    bool failed = false;

    // The same text evaluated at another nesting gives this program as long as its folding
    // stays within the bound there too.
    bool ValidAt(int nesting) const { return !failed && (depth < 0 || nesting + depth < kMaxNesting); }
};

// A value on the stack. Integers read from variables (and decimal constants) keep their text
// unmade until an operator or the result needs it: while `lazy` is above 0 the text is the
// decimal forms of the first `lazy` numbers of `textNumbers`, one after the other, followed by
// value.text. Operators that keep the left text keep that, whatever they do to the number, and
// concatenations of such texts only add numbers to the list while there is room.
struct TZuvCalculation::TStackItem {
    TReturnValue value;
    const TOperand* operand = nullptr;  // the operand of a value still unresolved (kind TValueKind::Operand)
    uint8_t lazy = 0;
    int32_t textNumbers[4] = {0, 0, 0, 0};

    void SetLazy(int32_t n) {
        value.text.clear();
        lazy = 1;
        textNumbers[0] = n;
    }
    // The decimal forms of the lazy numbers, one after the other, into buf (at least 48 bytes).
    size_t LazyDigits(char* buf) const {
        char* p = buf;
        for (uint8_t k = 0; k < lazy; ++k) p = std::to_chars(p, buf + 48, textNumbers[k]).ptr;
        return static_cast<size_t>(p - buf);
    }
};


namespace {

void CompileAddressInto(std::string_view text, std::string& textOut, std::string& name, std::string& key,
                        size_t& hash, uint8_t& prefix, std::vector<std::string>& indices) {
    std::string_view rest;
    textOut.assign(text);
    name.assign(AddressName(text, &prefix, &rest));
    // The look-up takes the name part of the name once more, as a name given on its own would be.
    std::string buffer;
    key.assign(TValue::NameKey(AddressName(name, nullptr, nullptr), &buffer));
    hash = TValue::KeyHash(key);
    indices.clear();
    if (!EndsWithBracket(rest)) return;
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (Lead(rest[i]) && i + 1 < rest.size()) {
            ++i;
            continue;
        }
        if (rest[i] == '[') {
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) return;
    size_t close = Partner(rest, open);
    if (close == std::string_view::npos) close = rest.size() - 1;
    std::vector<std::string> parts = SplitArguments(rest.substr(open + 1, close - open - 1), ',', 0);
    if (parts.size() > 4) parts.resize(4);
    indices = std::move(parts);
}

}  // namespace

// Tokenizing and folding of one text into a program. Nothing here reads or writes variables:
// whatever the text asks to happen while it is tokenized is recorded as an action.
struct TZuvCalculation::TCompiler {
    enum : uint8_t { pnOperand, pnOperator, pnEmpty, pnApply };
    struct PNode {
        uint8_t type;
        char op;
        int32_t left, right;
        std::string text;
    };
    // A position of the token list while folding: a node, and whether it is still the raw token
    // (raw operands in parentheses are folded when an operator takes them).
    struct Slot {
        int32_t node;
        bool raw;
    };

    // The buffers of one compile, kept for the next compile at the same depth of compiles (the
    // index expressions of an address compile inside the compile of their expression).
    struct TBuffers {
        std::vector<PNode> nodes;
        std::vector<std::vector<Slot>> lists = std::vector<std::vector<Slot>>(kMaxNesting + 2);  // per parenthesis depth
        std::vector<int32_t> walk;
    };
    static TBuffers& BuffersAt(size_t depth) {
        static thread_local std::vector<std::unique_ptr<TBuffers>> pool;
        while (pool.size() <= depth) pool.push_back(std::make_unique<TBuffers>());
        return *pool[depth];
    }
    static thread_local size_t compileDepth;

    TProgram& program;
    int nesting;         // the calculator's nesting when the text is evaluated
    bool indexPrograms;  // compile the index expressions of addresses along
    int depth = 0;       // parentheses being folded
    TBuffers& buffers;
    std::vector<PNode>& nodes;

    TCompiler(TProgram& p, int n, bool indices)
        : program(p), nesting(n), indexPrograms(indices), buffers(BuffersAt(compileDepth++)), nodes(buffers.nodes) {
        nodes.clear();
    }
    ~TCompiler() { --compileDepth; }
    TCompiler(const TCompiler&) = delete;
    TCompiler& operator=(const TCompiler&) = delete;

    int32_t Add(uint8_t type, char op, std::string text = {}, int32_t left = -1, int32_t right = -1) {
        PNode& n = nodes.emplace_back();
        n.type = type;
        n.op = op;
        n.left = left;
        n.right = right;
        n.text = std::move(text);
        return static_cast<int32_t>(nodes.size() - 1);
    }

    void Tokenize(std::string_view text, std::vector<Slot>& out) {
        int depthOfBrackets = 0;
        bool quote = false;
        bool expectOperand = true;
        std::string buf;
        auto flush = [&] {
            if (buf.empty()) return;
            out.push_back({Add(pnOperand, 0, std::move(buf)), true});
            buf.clear();
        };
        auto addOperator = [&](char op) { out.push_back({Add(pnOperator, op), true}); };
        const size_t n = text.size();
        for (size_t i = 0; i < n;) {
            const char c = text[i];
            if (Lead(c) && i + 1 < n) {
                buf.append(text.substr(i, 2));
                expectOperand = false;
                i += 2;
                continue;
            }
            if (c == '"') {
                quote = !quote;
                depthOfBrackets += quote ? 1 : -1;
                buf += c;
                expectOperand = false;
                ++i;
                continue;
            }
            if (!quote) {
                if (c == '(' || c == '[') ++depthOfBrackets;
                else if (c == ')' || c == ']') --depthOfBrackets;
            }
            if (depthOfBrackets != 0) {
                buf += c;
                expectOperand = false;
                ++i;
                continue;
            }
            if (static_cast<uint8_t>(c) <= 0x20) {
                ++i;
                continue;
            }
            if (expectOperand && (c == '+' || c == '-' || c == '^')) {
                flush();
                buf += c;
                expectOperand = false;
                ++i;
                continue;
            }
            const char next = i + 1 < n ? text[i + 1] : 0;
            if (char op = TwoCharOperator(c, next)) {
                flush();
                addOperator(op);
                expectOperand = true;
                i += 2;
                continue;
            }
            if ((c == '+' || c == '-') && next == c) {
                // The increment acts before the expression is evaluated.
                if (!buf.empty()) {
                    TProgram::TAction& a = program.actions.emplace_back();
                    a.depth = depth;
                    a.amount = c == '+' ? 1 : -1;
                    // The increment runs at the nesting of this parenthesis depth.
                    CompileAddress(buf, a.target, nesting + depth, indexPrograms);
                    flush();
                }
                i += 2;
                continue;
            }
            if (char op = OneCharOperator(c)) {
                flush();
                addOperator(op);
                expectOperand = true;
                ++i;
                continue;
            }
            buf += c;
            expectOperand = false;
            ++i;
        }
        flush();
        if (depthOfBrackets != 0) program.actions.emplace_back().depth = depth;
    }

    int32_t Folded(const Slot& slot) {
        if (!slot.raw) return slot.node;
        const PNode& n = nodes[static_cast<size_t>(slot.node)];
        if (n.type != pnOperand || n.text.empty() || n.text[0] != '(') return slot.node;
        const size_t close = Partner(n.text, 0);
        if (close == std::string::npos) return Add(pnEmpty, 0);  // unclosed: folds to nothing
        program.depth = std::max(program.depth, depth);
        if (nesting + depth >= kMaxNesting) {
            program.failed = true;
            return Add(pnOperator, kFailOp);
        }
        ++depth;
        // The list of this depth is free again once its fold is done.
        std::vector<Slot>& inner = buffers.lists[static_cast<size_t>(depth)];
        inner.clear();
        const std::string text = n.text;  // the arena may move while the inner text is folded
        Tokenize(std::string_view(text).substr(1, close - 1), inner);
        const int32_t folded = Fold(inner);
        --depth;
        return folded;
    }

    int32_t Fold(std::vector<Slot>& list) {
        if (list.empty()) return Add(pnEmpty, 0);
        if (list.size() == 1) list[0] = {Folded(list[0]), false};
        for (int g = 1; g <= 7; ++g) {
            size_t i = 1;
            while (i + 1 < list.size()) {
                const Slot mid = list[i];
                const PNode& m = nodes[static_cast<size_t>(mid.node)];
                if (mid.raw && m.type == pnOperator && GroupOf(m.op) == g) {
                    const char op = m.op;
                    const int32_t l = Folded(list[i - 1]);
                    const int32_t r = Folded(list[i + 1]);
                    list[i - 1] = {Add(pnApply, op, {}, l, r), false};
                    list.erase(list.begin() + static_cast<ptrdiff_t>(i), list.begin() + static_cast<ptrdiff_t>(i) + 2);
                } else {
                    ++i;
                }
            }
        }
        // Only the first token counts; anything left behind it is ignored, and a first token that
        // never took part in an operation is used as it stands.
        return list[0].node;
    }

    // The postfix items of the folded tree, without recursion: a left-deep chain of a long
    // expression is as deep as it is long.
    void Emit(int32_t root) {
        size_t operands = 0;
        for (const PNode& n : nodes) operands += n.type == pnOperand;
        program.operands.reserve(operands);
        program.items.reserve(nodes.size());
        std::vector<int32_t>& walk = buffers.walk;
        walk.clear();
        walk.push_back(root);
        while (!walk.empty()) {
            const int32_t id = walk.back();
            walk.pop_back();
            if (id < 0) {
                program.items.push_back({nodes[static_cast<size_t>(~id)].op, 0});
                continue;
            }
            const PNode& n = nodes[static_cast<size_t>(id)];
            if (n.type == pnEmpty) continue;
            if (n.type == pnOperator) {
                program.items.push_back({n.op, 0});
                continue;
            }
            if (n.type == pnOperand) {
                program.items.push_back({0, static_cast<int32_t>(program.operands.size())});
                CompileOperand(n.text, program.operands.emplace_back(), nesting, indexPrograms);
                continue;
            }
            walk.push_back(~id);
            walk.push_back(n.right);
            walk.push_back(n.left);
        }
    }

    // An address whose index expressions run one nesting deeper than `nesting`. They are
    // compiled along while that stays within the bound (which also bounds this recursion).
    static void CompileAddress(std::string_view text, TAddress& a, int nesting, bool indexPrograms) {
        CompileAddressInto(text, a.text, a.name, a.key, a.hash, a.prefix, a.indices);
        a.programs.clear();
        if (!indexPrograms || nesting + 1 >= kMaxNesting) return;
        for (const std::string& index : a.indices) {
            std::unique_ptr<TProgram> p;
            if (!index.empty()) {
                p = std::make_unique<TProgram>();
                Compile(index, nesting + 1, *p, true);
            }
            a.programs.push_back(std::move(p));
        }
    }

    // `nesting` and `indexPrograms` as for CompileAddress.
    static void CompileOperand(std::string_view text, TOperand& o, int nesting, bool indexPrograms) {
        o.variable = false;
        if (text.empty()) {
            o.constant = {TValueKind::Integer, 0, {}};
            return;
        }
        if (text[0] == '"') {
            size_t close = Partner(text, 0);
            // An unclosed quote takes the rest of the text.
            o.constant = TReturnValue::Text(
                std::string(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            return;
        }
        int32_t n;
        if (NumberOperand(text, n)) {
            o.constant = {TValueKind::Integer, n, std::string(text)};
            o.decimal = o.constant.text == IntegerText(n);
            return;
        }
        o.variable = true;
        CompileAddress(text, o.address, nesting, indexPrograms);
    }

    // Compiles into `p`, which is emptied first (a program used before keeps its capacity).
    static void Compile(std::string_view text, int nesting, TProgram& p, bool indexPrograms) {
        p.text.assign(text);
        p.form = TProgram::kBlank;
        p.actions.clear();
        p.items.clear();
        p.operands.clear();
        p.depth = -1;
        p.failed = false;
        if (!HasOperatorChar(text)) {
            const std::string_view t = TrimBlanks(text);
            if (t.empty()) return;
            p.form = TProgram::kSingle;
            CompileOperand(t, p.operands.emplace_back(), nesting, indexPrograms);
            return;
        }
        p.form = TProgram::kPostfix;
        TCompiler c(p, nesting, indexPrograms);
        std::vector<Slot>& tokens = c.buffers.lists[0];
        tokens.clear();
        c.Tokenize(text, tokens);
        c.Emit(c.Fold(tokens));
    }
};

thread_local size_t TZuvCalculation::TCompiler::compileDepth = 0;

TZuvCalculation::TZuvCalculation(ObjectCallbacks callbacks)
    : shared_(callbacks), thread_(callbacks), local_(std::move(callbacks)) {
    stack_.resize(64);
}

TZuvCalculation::~TZuvCalculation() = default;

TValue& TZuvCalculation::Store(int id) {
    switch (id) {
        case vsShared: return SharedStore();
        case vsThread: return ThreadStore();
        default: return LocalStore();
    }
}

void TZuvCalculation::SetErrorReport(bool on) {
    errorReport_ = on ? 1 : 0;
    SharedStore().SetErrorReport(on);
    ThreadStore().SetErrorReport(on);
    LocalStore().SetErrorReport(on);
}

void TZuvCalculation::SetCaching(bool on) {
    caching_ = on;
    // Programs that are executing stay; they depend on nothing but their text.
    if (!on && running_ == 0) programs_.Clear();
}

void TZuvCalculation::Report(const std::string& message) const {
    if (errorReport_) LogError(message);
}

// ---------------------------------------------------------------------------------------------
// Variables

int TZuvCalculation::LookupKey(std::string_view key, size_t hash, int level, int* index) {
    int i = LocalStore().FindKey(key, hash, level);
    int store = vsLocal;
    if (i < 0) {
        i = ThreadStore().FindKey(key, hash, 0);
        store = vsThread;
    }
    if (i < 0) {
        i = SharedStore().FindKey(key, hash, 0);
        store = vsShared;
    }
    if (i < 0) store = vsNone;
    if (index) *index = i;
    return store;
}

int TZuvCalculation::LookupVariable(std::string_view address, int level, int* index) {
    std::string buffer;
    const std::string_view key = TValue::NameKey(AddressName(address, nullptr, nullptr), &buffer);
    return LookupKey(key, TValue::KeyHash(key), level, index);
}

// The look-up of a compiled address remembers its answer. The answer holds while no store changes
// in a way that could alter it: a variable found stays where it is while its store loses no
// variable (new ones go behind it), and a name absent from a store stays absent while nothing is
// declared there (in the local store: at that level).
int TZuvCalculation::LookupAddress(const TAddress& a, int level, int* index) {
    TValue& local = LocalStore();
    TValue& thread = ThreadStore();
    TValue& shared = SharedStore();
    TAddress::TSeen& seen = a.seen;
    if (caching_ && seen.store >= 0 && seen.level == level) {
        bool holds = false;
        switch (seen.store) {
            case vsLocal: holds = seen.stamp[0] == local.ShapeStamp(); break;
            case vsThread:
                holds = seen.stamp[0] == local.LevelAddStamp(level) && seen.stamp[1] == thread.ShapeStamp();
                break;
            case vsShared:
                holds = seen.stamp[0] == local.LevelAddStamp(level) && seen.stamp[1] == thread.AddStamp() &&
                        seen.stamp[2] == shared.ShapeStamp();
                break;
            default:
                holds = seen.stamp[0] == local.LevelAddStamp(level) && seen.stamp[1] == thread.AddStamp() &&
                        seen.stamp[2] == shared.AddStamp();
                break;
        }
        if (holds) {
            if (index) *index = seen.index;
            return seen.store;
        }
    }
    int i;
    const int store = LookupKey(a.key, a.hash, level, &i);
    if (index) *index = i;
    if (!caching_) return store;
    seen.level = level;
    seen.store = store;
    seen.index = i;
    switch (store) {
        case vsLocal: seen.stamp[0] = local.ShapeStamp(); break;
        case vsThread:
            seen.stamp[0] = local.LevelAddStamp(level);
            seen.stamp[1] = thread.ShapeStamp();
            break;
        case vsShared:
            seen.stamp[0] = local.LevelAddStamp(level);
            seen.stamp[1] = thread.AddStamp();
            seen.stamp[2] = shared.ShapeStamp();
            break;
        default:
            seen.stamp[0] = local.LevelAddStamp(level);
            seen.stamp[1] = thread.AddStamp();
            seen.stamp[2] = shared.AddStamp();
            break;
    }
    return store;
}

void TZuvCalculation::EvaluateIndices(const TAddress& a, int level, int32_t out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = 0;
    const size_t n = a.indices.size();
    // The last index written varies fastest.
    for (size_t k = 0; k < n; ++k)
        out[n - 1 - k] = RunIndex(a.indices[k], k < a.programs.size() ? a.programs[k].get() : nullptr, level);
}

// Run(text, level, false).number, with the text's program at hand: what Run would find for the
// text at this nesting, while the program is valid there.
int32_t TZuvCalculation::RunIndex(const std::string& text, const TProgram* p, int level) {
    TReturnValue v;
    if (!p || text.empty() || nesting_ >= kMaxNesting || !p->ValidAt(nesting_ + 1)) {
        Run(text, level, false, v);
        return v.number;
    }
    // A constant needs no evaluation at all.
    if (p->form == TProgram::kBlank) return 0;
    if (p->form == TProgram::kSingle && !p->operands[0].variable) return p->operands[0].constant.number;
    ++nesting_;
    ++running_;
    Execute(*p, level, false, v);
    --running_;
    --nesting_;
    return v.number;
}

void TZuvCalculation::ParseAddress(std::string_view text, int level, TValueAdr& out) {
    TAddress a;
    CompileAddressInto(text, a.text, a.name, a.key, a.hash, a.prefix, a.indices);
    out.name = std::move(a.name);
    out.prefix = a.prefix;
    EvaluateIndices(a, level, out.index);
}

bool TZuvCalculation::AssignAddress(const TAddress& a, int level, const TReturnValue& value) {
    int32_t idx[4];
    EvaluateIndices(a, level, idx);
    int index;
    int store = LookupAddress(a, level, &index);
    if (store == vsNone) {
        Report(Msg().undefined + a.text);
        return false;
    }
    return Store(store).WriteElement(index, idx, false, value, a.name);
}

// AssignAddress of the value at a stack position, whose text is made only for a variable that
// keeps texts.
bool TZuvCalculation::AssignFromStack(const TAddress& a, int level, size_t position) {
    int32_t idx[4];
    // Index expressions may move the stack: the value is looked at only after them.
    EvaluateIndices(a, level, idx);
    int index;
    int store = LookupAddress(a, level, &index);
    if (store == vsNone) {
        Report(Msg().undefined + a.text);
        return false;
    }
    TValue& s = Store(store);
    TStackItem& item = stack_[position];
    if (s.ElementKindAt(index) != TValueKind::Integer) Materialize(item);
    return s.WriteElement(index, idx, false, item.value, a.name);
}

bool TZuvCalculation::IncrementAddress(const TAddress& a, int level, int32_t amount) {
    int32_t idx[4];
    EvaluateIndices(a, level, idx);
    int index;
    int store = LookupAddress(a, level, &index);
    if (store == vsNone) {
        Report(Msg().undefined + a.text);
        return false;
    }
    return Store(store).IncrementElement(index, idx, amount, a.name);
}

TReturnValue TZuvCalculation::ReadVariable(const TAddress& a, int level) {
    TReturnValue v;
    ReadVariable(a, level, [&v]() -> TReturnValue& { return v; }, true);
    return v;
}

// `out` gives the value to fill; it is asked for only after the index expressions have been
// evaluated, as those may move what it refers to.
template <typename Out>
void TZuvCalculation::ReadVariable(const TAddress& a, int level, Out out, bool integerText) {
    int32_t idx[4];
    EvaluateIndices(a, level, idx);
    int index;
    int store = LookupAddress(a, level, &index);
    if (store == vsNone) {
        Report(Msg().undefined + a.text);
        TReturnValue& v = out();
        v.kind = TValueKind::Error;
        v.number = 0;
        v.text.clear();
        return;
    }
    TReturnValue& v = out();
    Store(store).ReadElementInto(index, idx, false, v, integerText);
    if (v.kind == TValueKind::Integer && (a.prefix == '-' || a.prefix == '^')) {
        v.number = a.prefix == '-' ? S(0u - U(v.number)) : S(~U(v.number));
        if (integerText) AssignIntegerText(v.text, v.number);
    }
}

bool TZuvCalculation::Assign(std::string_view address, int level, const TReturnValue& value) {
    TAddress a;
    CompileAddressInto(address, a.text, a.name, a.key, a.hash, a.prefix, a.indices);
    return AssignAddress(a, level, value);
}

bool TZuvCalculation::AssignNumber(std::string_view address, int level, int32_t number) {
    return Assign(address, level, TReturnValue::Integer(number));
}

bool TZuvCalculation::Increment(std::string_view address, int level, int32_t amount) {
    TAddress a;
    CompileAddressInto(address, a.text, a.name, a.key, a.hash, a.prefix, a.indices);
    return IncrementAddress(a, level, amount);
}

TReturnValue TZuvCalculation::EvaluateAddress(std::string_view address, int level) {
    TOperand o;
    TCompiler::CompileOperand(address, o, kMaxNesting, false);
    return ResolveOperand(o, level);
}

bool TZuvCalculation::DeclareFromText(int store, std::string_view text, int level, std::string_view typeName,
                                      TValueKind elementKind, int16_t access, uint8_t referenceFlag) {
    TValueAdr adr;
    ParseAddress(text, level, adr);
    if (LookupVariable(adr.name, level) != vsNone) return false;
    TValue& s = Store(store);
    const int at = store == vsLocal ? level : 0;
    return s.DeclareVariable(adr.name, typeName, adr.index[0], adr.index[1], adr.index[2], adr.index[3], at,
                             elementKind, access, referenceFlag);
}

bool TZuvCalculation::DeleteVariable(std::string_view name, int level, bool force) {
    std::string_view n = AddressName(name, nullptr, nullptr);
    int store = LookupVariable(n, level);
    if (store == vsNone) return false;
    return Store(store).DeleteVariable(n, store == vsLocal ? level : 0, force);
}

bool TZuvCalculation::ResetVariable(std::string_view name, int level, bool force) {
    std::string_view n = AddressName(name, nullptr, nullptr);
    int store = LookupVariable(n, level);
    if (store == vsNone) {
        Report(Msg().undeclared + std::string(name));
        return false;
    }
    return Store(store).ResetVariable(n, store == vsLocal ? level : 0, force);
}

// ---------------------------------------------------------------------------------------------
// Evaluation

TReturnValue TZuvCalculation::ResolveOperand(const TOperand& o, int level) {
    if (!o.variable) return o.constant;
    return ReadVariable(o.address, level);
}

void TZuvCalculation::Resolve(size_t position, int level) {
    TStackItem& item = stack_[position];
    if (item.value.kind != TValueKind::Operand) return;
    const TOperand& o = *item.operand;
    if (!o.variable) {
        if (o.decimal) {
            item.value.kind = TValueKind::Integer;
            item.value.number = o.constant.number;
            item.SetLazy(o.constant.number);
        } else {
            item.value = o.constant;
        }
        return;
    }
    // Reading may evaluate index expressions above this position and move the stack.
    ReadVariable(o.address, level, [this, position]() -> TReturnValue& { return stack_[position].value; }, false);
    TStackItem& read = stack_[position];
    if (read.value.kind == TValueKind::Integer) {
        // The text of a value read is the decimal form of its number (after the prefix).
        read.SetLazy(read.value.number);
    }
}

void TZuvCalculation::Materialize(TStackItem& item) {
    if (!item.lazy) return;
    char buf[48];
    const size_t n = item.LazyDigits(buf);
    if (item.value.text.empty())
        item.value.text.append(buf, n);
    else
        item.value.text.insert(0, buf, n);
    item.lazy = 0;
}

TReturnValue TZuvCalculation::Evaluate(std::string_view text, int level) {
    assignmentUsed_ = 0;
    TReturnValue v;
    Run(text, level, true, v);
    return v;
}

TZuvCalculation::TNumber TZuvCalculation::EvaluateNumber(std::string_view text, int level) {
    assignmentUsed_ = 0;
    TReturnValue& v = numberResult_;
    Run(text, level, false, v);
    return {v.kind, v.number};
}

namespace {
void SetValue(TReturnValue& out, TValueKind kind, int32_t number) {
    out.kind = kind;
    out.number = number;
    out.text.clear();
}
}  // namespace

void TZuvCalculation::Run(std::string_view text, int level, bool withText, TReturnValue& out) {
    if (text.empty()) return SetValue(out, TValueKind::Integer, 0);
    if (nesting_ >= kMaxNesting) {
        Report(Msg().wrongExpression);
        return SetValue(out, TValueKind::Error, 0);
    }
    ++nesting_;
    const TProgram* program = nullptr;
    std::unique_ptr<TProgram> fresh;
    const TProgram* kept = nullptr;
    uint64_t hash = 0;
    if (caching_) kept = programs_.Find(text, &hash);
    if (kept && kept->ValidAt(nesting_)) program = kept;
    if (!program) {
        // A text is kept from the second time it is met on: a story script runs most of its
        // texts once, and those are compiled into a program that serves again and again.
        if (caching_ && !kept && programs_.MetBefore(text, hash)) {
            fresh = std::make_unique<TProgram>();
            TCompiler::Compile(text, nesting_, *fresh, true);
            program = fresh.get();
            // Emptying the store is safe only while no program of it is executing.
            if (!fresh->failed && programs_.MakeRoom(running_ != 0)) programs_.Keep(text, hash, std::move(fresh));
        } else {
            // Evaluations nested in this one run at deeper nestings, so each nesting has one.
            const size_t at = static_cast<size_t>(nesting_);
            while (scratchPrograms_.size() <= at) scratchPrograms_.push_back(std::make_unique<TProgram>());
            TCompiler::Compile(text, nesting_, *scratchPrograms_[at], false);
            program = scratchPrograms_[at].get();
        }
    }
    ++running_;
    Execute(*program, level, withText, out);
    --running_;
    --nesting_;
}

size_t TZuvCalculation::PushOperand(const TOperand& operand) {
    if (top_ == stack_.size()) stack_.emplace_back();
    TStackItem& item = stack_[top_];
    item.value.kind = TValueKind::Operand;
    item.operand = &operand;
    item.lazy = 0;
    return top_++;
}

// The value at the position into `out`: its text made when asked for, else left out.
void TZuvCalculation::TakeResult(size_t position, bool withText, TReturnValue& out) {
    TStackItem& item = stack_[position];
    if (withText) {
        Materialize(item);
        out = std::move(item.value);
    } else {
        out.kind = item.value.kind;
        out.number = item.value.number;
        // Only integers are left without their text.
        if (item.lazy)
            out.text.clear();
        else
            out.text.swap(item.value.text);
    }
}

void TZuvCalculation::Execute(const TProgram& p, int level, bool withText, TReturnValue& out) {
    if (p.form == TProgram::kBlank) return SetValue(out, TValueKind::Integer, 0);
    const size_t bottom = top_;
    if (p.form == TProgram::kSingle) {
        const TOperand& o = p.operands[0];
        if (!o.variable) {
            out = o.constant;  // never an error
            return;
        }
        const size_t at = PushOperand(o);
        Resolve(at, level);
        TakeResult(at, withText, out);
        top_ = bottom;
        if (out.IsError()) Report(Msg().undefined + p.text);
        return;
    }
    // What tokenizing asked for happens first, each at the nesting where it was met.
    const int nesting = nesting_;
    for (const TProgram::TAction& a : p.actions) {
        if (a.amount == 0) {
            Report(Msg().parenthesis);
            continue;
        }
        nesting_ = nesting + a.depth;
        IncrementAddress(a.target, level, a.amount);
        nesting_ = nesting;
    }

    // Evaluations nest (index expressions); each works above the values of the one it serves.
    // Values are combined where they lie; positions rather than references are kept, as a nested
    // evaluation may move the stack. The slots stay made, so their texts keep their capacity.
    bool ok = true;
    for (const TProgram::TItem& item : p.items) {
        if (item.op == 0) {
            PushOperand(p.operands[static_cast<size_t>(item.operand)]);
            continue;
        }
        if (top_ - bottom < 2) {
            // Too few operands: the missing ones have no value, so the operator fails once the
            // ones present are resolved.
            if (top_ > bottom) Resolve(top_ - 1, level);
            ok = false;
            break;
        }
        const size_t r = top_ - 1, l = r - 1;
        if (item.op != 'h') Resolve(l, level);
        Resolve(r, level);
        if (!Apply(item.op, l, r, level)) {
            ok = false;
            break;
        }
        --top_;
    }
    if (ok && top_ == bottom + 1) {
        Resolve(bottom, level);
        TakeResult(bottom, withText, out);
        top_ = bottom;
        if (out.IsError()) Report(Msg().calcError);
        return;
    }
    top_ = bottom;
    Report(Msg().wrongExpression);
    SetValue(out, TValueKind::Error, 0);
}

bool TZuvCalculation::Apply(char op, size_t left, size_t right, int level) {
    TStackItem& li = stack_[left];
    TStackItem& ri = stack_[right];
    TReturnValue& l = li.value;
    const TReturnValue& r = ri.value;
    if (l.IsError() || r.IsError()) return false;
    const int32_t a = l.number, b = r.number;
    // The result takes the left operand's place. Most operators replace only the number and keep
    // the left operand's text.
    auto integer = [&](int32_t n) {
        l.kind = TValueKind::Integer;
        l.number = n;
        return true;
    };
    auto compare = [&](bool numeric, bool textual) {
        return integer((l.kind == TValueKind::Integer ? numeric : textual) ? 1 : 0);
    };
    switch (op) {
        case 'a': return integer(S(U(a) * U(b)));
        case 'b':
            if (b == 0) return integer(0);
            if (a == INT32_MIN && b == -1) return integer(INT32_MIN);
            return integer(a / b);
        case 'c':
            if (b == 0 || b == -1) return integer(0);
            return integer(a % b);
        case '8':
        case 'e':
            l.number = op == '8' ? S(U(a) + U(b)) : S(U(a) & U(b));
            // The right text goes behind the left one. Two texts that are only numbers join
            // their lists while there is room; otherwise the right one is written out behind.
            if (li.lazy && ri.lazy && l.text.empty() && r.text.empty() && li.lazy + ri.lazy <= 4) {
                for (uint8_t k = 0; k < ri.lazy; ++k) li.textNumbers[li.lazy + k] = ri.textNumbers[k];
                li.lazy = static_cast<uint8_t>(li.lazy + ri.lazy);
                return true;
            }
            if (ri.lazy) {
                char buf[48];
                l.text.append(buf, ri.LazyDigits(buf));
            }
            l.text += r.text;
            return true;
        case '9': return integer(S(U(a) - U(b)));
        case '2': return integer(S(U(a) << (U(b) & 31)));
        case '3': return integer(S(U(a) >> (U(b) & 31)));
        case 'd': return integer(S(U(a) | U(b)));
        case 'f': return integer(S(U(a) ^ U(b)));
        case '0':
        case '1': {
            if (l.kind != TValueKind::Integer) Materialize(ri);  // (only integers are ever lazy)
            const bool equal = l.kind == TValueKind::Integer ? a == b : namefold::SameName(l.text, r.text);
            return integer((op == '0') == equal ? 1 : 0);
        }
        case '4': case '5': case 'i': case 'j': {
            if (l.kind != TValueKind::Integer) Materialize(ri);
            const int c = l.kind == TValueKind::Integer ? 0 : namefold::CompareNameOrder(l.text, r.text);
            switch (op) {
                case '4': return compare(a <= b, c <= 0);
                case '5': return compare(a >= b, c >= 0);
                case 'i': return compare(a > b, c > 0);
                default: return compare(a < b, c < 0);
            }
        }
        case '6':
        case '7':
            if (l.kind != TValueKind::Integer || r.kind != TValueKind::Integer) return false;
            return integer(op == '6' ? (a == 1 && b == 1) : (a == 1 || b == 1));
        case 'h': {
            // Only a variable address that is still unevaluated can take a value.
            const TOperand* target = stack_[left].operand;
            if (l.kind != TValueKind::Operand || !target || !target->variable) return false;
            if (!AssignFromStack(target->address, level, right)) return false;
            assignmentUsed_ = 1;
            TStackItem& result = stack_[left];
            result.value.kind = TValueKind::Integer;
            result.value.number = 1;
            result.operand = nullptr;
            result.SetLazy(1);
            return true;
        }
        default: return false;
    }
}

}  // namespace zuv
