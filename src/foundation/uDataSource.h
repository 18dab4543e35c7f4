// Where game data comes from. The engine asks for files by relative engine names such as
// "System\etc\Game.dat" through the two lookup operations below; the data lookup over the pack
// archives is the engine's source, and tests may install an in-memory one.
#pragma once
#include <string>

#include "foundation/uStream.h"

namespace zuv {

class TDataSource {
public:
    virtual ~TDataSource() = default;
    // A new stream owned by the caller, positioned at 0, or null when the name is not found.
    virtual TMemoryStreamPtr OpenData(const std::string& name) = 0;
    // The stored name that `name` resolves to, or empty when it is not found.
    virtual std::string ResolveDataName(const std::string& name) = 0;
};

// The process-wide source used by every loader. Null until one is installed.
TDataSource* CurrentDataSource();
void SetDataSource(TDataSource* source);

}  // namespace zuv
