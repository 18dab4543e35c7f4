// The command set every image-based kind offers (img, simg, csr, scsr, and the message windows,
// buttons and scroll bars built on the image object), and the registration of the image kinds.
#pragma once
#include "scene/ImageLib.h"

namespace zuv {

class TZuvCommand;
class TZuvObjectKindTable;

// Runs a command of the shared image set on an image object; false when the set has no such
// command (a derived kind then tries its own).
bool RunImageLibCommand(TZuvCommand& command, TImageLib& image);

class TZuvObjectDataImage;
// The shared set and the query that needs the script object (`?hit`), for the kinds whose
// objects are image objects.
bool RunImageObjectCommand(TZuvCommand& command, TZuvObjectDataImage& object);

// `img` and `simg` objects wrap an image object of their own; `csr` and `scsr` address the
// thread's cursor images (of the partner while the interpreter addresses it).
void RegisterImageObjectKinds(TZuvObjectKindTable& table);

}  // namespace zuv
