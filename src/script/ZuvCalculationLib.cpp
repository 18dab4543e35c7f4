#include "script/ZuvCalculationLib.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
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

std::string_view Trim(std::string_view t) {
    size_t b = 0, e = t.size();
    while (b < e && static_cast<uint8_t>(t[b]) <= 0x20) ++b;
    while (e > b && static_cast<uint8_t>(t[e - 1]) <= 0x20) --e;
    return t.substr(b, e - b);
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

TZuvCalculation::TZuvCalculation(ObjectCallbacks callbacks)
    : shared_(callbacks), thread_(callbacks), local_(std::move(callbacks)) {}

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

void TZuvCalculation::Report(const std::string& message) const {
    if (errorReport_) LogError(message);
}

// ---------------------------------------------------------------------------------------------
// Variables

int TZuvCalculation::LookupVariable(std::string_view address, int level, int* index) {
    std::string buffer;
    const std::string_view key = TValue::NameKey(AddressName(address, nullptr, nullptr), &buffer);
    int i = LocalStore().FindKey(key, level);
    int store = vsLocal;
    if (i < 0) {
        i = ThreadStore().FindKey(key, 0);
        store = vsThread;
    }
    if (i < 0) {
        i = SharedStore().FindKey(key, 0);
        store = vsShared;
    }
    if (i < 0) store = vsNone;
    if (index) *index = i;
    return store;
}

void TZuvCalculation::ParseAddress(std::string_view text, int level, TValueAdr& out) {
    std::string_view rest;
    out.name = std::string(AddressName(text, &out.prefix, &rest));
    for (int32_t& i : out.index) i = 0;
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
    const size_t n = std::min<size_t>(parts.size(), 4);
    // The last index written varies fastest.
    for (size_t k = 0; k < n; ++k) out.index[n - 1 - k] = Run(parts[k], level).number;
}

bool TZuvCalculation::Assign(std::string_view address, int level, const TReturnValue& value) {
    TValueAdr adr;
    ParseAddress(address, level, adr);
    int index;
    int store = LookupVariable(adr.name, level, &index);
    if (store == vsNone) {
        Report(Msg().undefined + std::string(address));
        return false;
    }
    return Store(store).WriteElement(index, adr.index, false, value, adr.name);
}

bool TZuvCalculation::AssignNumber(std::string_view address, int level, int32_t number) {
    return Assign(address, level, TReturnValue::Integer(number));
}

bool TZuvCalculation::Increment(std::string_view address, int level, int32_t amount) {
    TValueAdr adr;
    ParseAddress(address, level, adr);
    int index;
    int store = LookupVariable(adr.name, level, &index);
    if (store == vsNone) {
        Report(Msg().undefined + std::string(address));
        return false;
    }
    TValue& s = Store(store);
    TReturnValue v = s.ReadElement(index, adr.index, false);
    if (v.IsError()) return false;
    v.number = S(U(v.number) + U(amount));
    return s.WriteElement(index, adr.index, false, v, adr.name);
}

TReturnValue TZuvCalculation::EvaluateAddress(std::string_view address, int level) {
    return ResolveOperand(address, level);
}

bool TZuvCalculation::DeclareFromText(int store, std::string_view text, int level, std::string_view typeName,
                                      uint8_t elementKind, int16_t access, uint8_t referenceFlag) {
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
// Operands

TReturnValue TZuvCalculation::ReadVariableOperand(std::string_view text, int level) {
    TValueAdr adr;
    ParseAddress(text, level, adr);
    int index;
    int store = LookupVariable(adr.name, level, &index);
    if (store == vsNone) {
        Report(Msg().undefined + std::string(text));
        return TReturnValue::Error();
    }
    TReturnValue v = Store(store).ReadElement(index, adr.index, false);
    if (v.kind == vkInteger && (adr.prefix == '-' || adr.prefix == '^')) {
        v.number = adr.prefix == '-' ? S(0u - U(v.number)) : S(~U(v.number));
        v.text = IntegerText(v.number);
    }
    return v;
}

TReturnValue TZuvCalculation::ResolveOperand(std::string_view text, int level) {
    // An empty operand is the integer 0, as an absent expression is.
    if (text.empty()) return {vkInteger, 0, {}};
    if (text[0] == '"') {
        size_t close = Partner(text, 0);
        // An unclosed quote takes the rest of the text.
        std::string inner(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return TReturnValue::Text(std::move(inner));
    }
    int32_t n;
    if (NumberOperand(text, n)) return {vkInteger, n, std::string(text)};
    return ReadVariableOperand(text, level);
}

void TZuvCalculation::Resolve(TReturnValue& v, int level) {
    if (v.kind != vkOperand) return;
    v = ResolveOperand(v.text, level);
}

// ---------------------------------------------------------------------------------------------
// Tokens and folding

void TZuvCalculation::Tokenize(std::string_view text, int level, std::vector<PNode>& nodes,
                               std::vector<Slot>& out) {
    int depth = 0;
    bool quote = false;
    bool expectOperand = true;
    std::string buf;
    auto flush = [&] {
        if (buf.empty()) return;
        out.push_back({AddNode(nodes, pnOperand, 0, std::move(buf)), true});
        buf.clear();
    };
    auto addOperator = [&](char op) { out.push_back({AddNode(nodes, pnOperator, op), true}); };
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
            depth += quote ? 1 : -1;
            buf += c;
            expectOperand = false;
            ++i;
            continue;
        }
        if (!quote) {
            if (c == '(' || c == '[') ++depth;
            else if (c == ')' || c == ']') --depth;
        }
        if (depth != 0) {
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
            // The increment acts now, before the expression is evaluated.
            if (!buf.empty()) {
                std::string target = buf;
                flush();
                Increment(target, level, c == '+' ? 1 : -1);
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
    if (depth != 0) Report(Msg().parenthesis);
}

int32_t TZuvCalculation::AddNode(std::vector<PNode>& nodes, uint8_t type, char op, std::string text,
                                 int32_t left, int32_t right) {
    PNode& n = nodes.emplace_back();
    n.type = type;
    n.op = op;
    n.left = left;
    n.right = right;
    n.text = std::move(text);
    return static_cast<int32_t>(nodes.size() - 1);
}

int32_t TZuvCalculation::Folded(const Slot& slot, int level, std::vector<PNode>& nodes) {
    if (!slot.raw) return slot.node;
    const PNode& n = nodes[static_cast<size_t>(slot.node)];
    if (n.type != pnOperand || n.text.empty() || n.text[0] != '(') return slot.node;
    const size_t close = Partner(n.text, 0);
    if (close == std::string::npos) return AddNode(nodes, pnEmpty, 0);  // unclosed: folds to nothing
    if (nesting_ >= kMaxNesting) return AddNode(nodes, pnOperator, kFailOp);
    ++nesting_;
    std::vector<Slot> inner;
    const std::string text = n.text;  // the arena may move while the inner text is folded
    Tokenize(std::string_view(text).substr(1, close - 1), level, nodes, inner);
    const int32_t folded = FoldTokens(inner, level, nodes);
    --nesting_;
    return folded;
}

int32_t TZuvCalculation::FoldTokens(std::vector<Slot>& list, int level, std::vector<PNode>& nodes) {
    if (list.empty()) return AddNode(nodes, pnEmpty, 0);
    if (list.size() == 1) list[0] = {Folded(list[0], level, nodes), false};
    for (int g = 1; g <= 7; ++g) {
        size_t i = 1;
        while (i + 1 < list.size()) {
            const Slot mid = list[i];
            const PNode& m = nodes[static_cast<size_t>(mid.node)];
            if (mid.raw && m.type == pnOperator && GroupOf(m.op) == g) {
                const char op = m.op;
                const int32_t l = Folded(list[i - 1], level, nodes);
                const int32_t r = Folded(list[i + 1], level, nodes);
                list[i - 1] = {AddNode(nodes, pnApply, op, {}, l, r), false};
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

// ---------------------------------------------------------------------------------------------
// Evaluation

TReturnValue TZuvCalculation::Evaluate(std::string_view text, int level) {
    assignmentUsed_ = 0;
    return Run(text, level);
}

TReturnValue TZuvCalculation::Run(std::string_view text, int level) {
    if (text.empty()) return {vkInteger, 0, {}};
    if (nesting_ >= kMaxNesting) {
        Report(Msg().wrongExpression);
        return TReturnValue::Error();
    }
    ++nesting_;
    TReturnValue v = RunNested(text, level);
    --nesting_;
    return v;
}

TReturnValue TZuvCalculation::RunNested(std::string_view text, int level) {
    if (!HasOperatorChar(text)) {
        std::string_view t = Trim(text);
        if (t.empty()) return {vkInteger, 0, {}};
        TReturnValue v = ResolveOperand(t, level);
        if (v.IsError()) Report(Msg().undefined + std::string(text));
        return v;
    }
    // Evaluations nest (index expressions, increments while tokenizing); each depth has its own
    // buffers.
    if (static_cast<size_t>(runDepth_) >= scratch_.size()) scratch_.push_back(std::make_unique<Scratch>());
    Scratch& sc = *scratch_[static_cast<size_t>(runDepth_)];
    ++runDepth_;
    sc.tokens.clear();
    sc.nodes.clear();
    sc.postfix.clear();
    sc.walk.clear();
    sc.stack.Clear();
    Tokenize(text, level, sc.nodes, sc.tokens);
    const int32_t root = FoldTokens(sc.tokens, level, sc.nodes);

    // Post-order without recursion: a left-deep chain of a long expression is as deep as it is
    // long.
    sc.walk.push_back(root);
    while (!sc.walk.empty()) {
        const int32_t id = sc.walk.back();
        sc.walk.pop_back();
        if (id < 0) {
            sc.postfix.push_back(~id);
            continue;
        }
        const PNode& n = sc.nodes[static_cast<size_t>(id)];
        if (n.type == pnEmpty) continue;
        if (n.type != pnApply) {
            sc.postfix.push_back(id);
            continue;
        }
        sc.walk.push_back(~id);
        sc.walk.push_back(n.right);
        sc.walk.push_back(n.left);
    }

    bool ok = true;
    for (int32_t id : sc.postfix) {
        PNode& n = sc.nodes[static_cast<size_t>(id)];
        if (n.type == pnOperand) {
            sc.stack.Push(TReturnValue(vkOperand, 0, std::move(n.text)));
            continue;
        }
        TReturnValue right = sc.stack.Pop();
        TReturnValue left = sc.stack.Pop();
        if (n.op != 'h') Resolve(left, level);
        Resolve(right, level);
        TReturnValue result;
        if (!Apply(n.op, left, right, level, result)) {
            ok = false;
            break;
        }
        sc.stack.Push(std::move(result));
    }
    TReturnValue v = TReturnValue::Error();
    const bool single = ok && sc.stack.Count() == 1;
    if (single) v = sc.stack.Pop();
    sc.stack.Clear();
    --runDepth_;
    if (single) {
        Resolve(v, level);
        if (v.IsError()) Report(Msg().calcError);
        return v;
    }
    Report(Msg().wrongExpression);
    return TReturnValue::Error();
}

bool TZuvCalculation::Apply(char op, TReturnValue& l, TReturnValue& r, int level, TReturnValue& out) {
    if (l.IsError() || r.IsError()) return false;
    const int32_t a = l.number, b = r.number;
    // Most operators replace only the number and keep the left operand's text.
    auto integer = [&](int32_t n) {
        out.kind = vkInteger;
        out.number = n;
        out.text = std::move(l.text);
        return true;
    };
    auto compare = [&](bool numeric, bool textual) {
        return integer((l.kind == vkInteger ? numeric : textual) ? 1 : 0);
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
            out.kind = l.kind;
            out.number = op == '8' ? S(U(a) + U(b)) : S(U(a) & U(b));
            out.text = std::move(l.text);
            out.text += r.text;
            return true;
        case '9': return integer(S(U(a) - U(b)));
        case '2': return integer(S(U(a) << (U(b) & 31)));
        case '3': return integer(S(U(a) >> (U(b) & 31)));
        case 'd': return integer(S(U(a) | U(b)));
        case 'f': return integer(S(U(a) ^ U(b)));
        case '0':
        case '1': {
            const bool equal = l.kind == vkInteger ? a == b : LowerCaseName(l.text) == LowerCaseName(r.text);
            return integer((op == '0') == equal ? 1 : 0);
        }
        case '4': case '5': case 'i': case 'j': {
            const int c = l.kind == vkInteger ? 0 : CompareNames(l.text, r.text);
            switch (op) {
                case '4': return compare(a <= b, c <= 0);
                case '5': return compare(a >= b, c >= 0);
                case 'i': return compare(a > b, c > 0);
                default: return compare(a < b, c < 0);
            }
        }
        case '6':
        case '7':
            if (l.kind != vkInteger || r.kind != vkInteger) return false;
            return integer(op == '6' ? (a == 1 && b == 1) : (a == 1 || b == 1));
        case 'h': {
            int32_t n;
            if (l.kind != vkOperand || l.text.empty() || l.text[0] == '"' || NumberOperand(l.text, n)) return false;
            if (!Assign(l.text, level, r)) return false;
            assignmentUsed_ = 1;
            out = TReturnValue::Integer(1);
            return true;
        }
        default: return false;
    }
}

}  // namespace zuv
