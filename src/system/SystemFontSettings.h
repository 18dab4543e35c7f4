// The font settings of the live record applied to the eight font slots, and the platform's
// installed faces offered to the font table and the font dialogs.
#pragma once

namespace zuv {

class TSystemData;

// Rebuilds every font slot from Font[i] of the record, the font table's offered names and
// DefaultFont; the name each slot finally takes is stored back into Font[i].Name. Called when the
// engine is set up and whenever a font setting changes.
void ApplyFontSettings(TSystemData& record);

// Makes the font table list the faces the platform has installed.
void InstallSystemFontLister();

}  // namespace zuv
