// Helpers shared by the value-store and calculator tests: code page 932 literals, declarations,
// an object world behind the object callbacks, and a capture of the error log.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/TextCodec.h"
#include "script/ZuvCalculationLib.h"

namespace zuv::calctest {

// Test texts are written as UTF-8 and used as code page 932, as the engine sees them.
inline std::string Sjis(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

// The log line that LogError writes for a message given as UTF-8.
inline std::string ErrorLine(const std::string& utf8) { return "[ERROR]:" + Sjis(utf8); }

// Declares as the script commands do: int, str, obj (reference) or an owning object kind.
inline bool Declare(TZuvCalculation& c, int store, const std::string& utf8Text, const std::string& type,
                    int level = 0) {
    TValueKind kind = TValueKind::Object;
    uint8_t ref = 0;
    int16_t access = vaAll;
    if (type == "int") kind = TValueKind::Integer;
    else if (type == "str") kind = TValueKind::Text;
    else if (type == "obj") ref = 1;
    else access = vaRead | vaDelete;
    return c.DeclareFromText(store, Sjis(utf8Text), level, type, kind, access, ref);
}

// Objects behind the callbacks: name -> state text. Records every call in order.
struct ObjectWorld {
    std::map<std::string, std::string> objects;
    std::vector<std::string> calls;
    bool failCreate = false;
    bool failLoad = false;

    ObjectCallbacks Callbacks() {
        ObjectCallbacks cb;
        cb.create = [this](const std::string& type, const std::string& var, const std::string& name) {
            calls.push_back("create " + type + " " + var + " " + name);
            if (failCreate || objects.count(name)) return false;
            objects[name] = "new " + type;
            return true;
        };
        cb.free = [this](const std::string&, const std::string&, const std::string& name) {
            calls.push_back("free " + name);
            return objects.erase(name) == 1;
        };
        cb.save = [this](const std::string&, const std::string&, const std::string& name, TMemoryStream& s) {
            auto it = objects.find(name);
            if (it == objects.end()) return false;
            WriteWordString(&s, it->second);
            return true;
        };
        cb.load = [this](const std::string&, const std::string&, const std::string& name, TMemoryStream& s) {
            calls.push_back("load " + name);
            if (failLoad) return false;
            objects[name] = ReadWordString(s);
            return true;
        };
        return cb;
    }
};

// Collects the lines the error log receives while it lives; nothing goes to a file meanwhile.
class LogCapture {
public:
    LogCapture() : fileName_(ErrorLogFileName()) {
        SetErrorLogFileName("");
        previous_ = SetLogObserver([this](const std::string& line) { lines_.push_back(line); });
    }
    ~LogCapture() {
        SetLogObserver(std::move(previous_));
        SetErrorLogFileName(fileName_);
        ResetErrorLog();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    std::string Joined() const {
        std::string all;
        for (const std::string& l : lines_) all += l + "\n";
        return all;
    }
    void Clear() { lines_.clear(); }

private:
    std::string fileName_;
    TLogObserver previous_;
    std::vector<std::string> lines_;
};

}  // namespace zuv::calctest
