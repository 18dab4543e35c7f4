/*
 * Holds the process-wide data source as a raw pointer, without owning it.
 */
#include "foundation/uDataSource.h"

namespace zuv {
namespace {
TDataSource* gSource = nullptr;
}
TDataSource* CurrentDataSource() { return gSource; }
void SetDataSource(TDataSource* source) { gSource = source; }
}  // namespace zuv
