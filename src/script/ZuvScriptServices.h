// What a script thread needs from the parts that other subsystems supply: the main window, the
// sound channels, the input, the thread's graphic object, camera, cursor images and text dialog,
// the players, the backlog data and the plug-in registry. TZuvScript holds each through the small
// interface below; until a subsystem supplies its own, the thread runs with an inert stand-in that
// answers "nothing there" (no channel plays, no key is down, nothing is drawn).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uStream.h"

namespace zuv {

class TZuvScript;
class TZuvObjectDataCustom;
class TZuvCommand;
class TARGB8888CellDraw;
class TSound;
class TZuvGraphic;

// The camera transform handed to objects below the screen-fixed priority.
struct TCameraTransform {
    double x = 0, y = 0;      // offsets
    double sx = 1, sy = 1;    // zooms
    double angle = 0;         // rotation in turns (1.0 = a full turn)
    bool operator==(const TCameraTransform&) const = default;
};

// A part of a thread whose state goes into saved games (the thread's camera, cursor images,
// graphic object and the other parts a saved game holds, ZuvSaveParts.h).
class IZuvSavedState {
public:
    virtual ~IZuvSavedState() = default;
    // Appends the part's record; false when the part cannot be saved.
    virtual bool SaveState(TMemoryStream& stream) = 0;
    // Reads the record at the stream's position. False, or EZuvError, on a damaged or short
    // record; the loader then gives up the whole load.
    virtual bool LoadState(TMemoryStream& stream) = 0;
};

class IZuvMainWindow {
public:
    virtual ~IZuvMainWindow() = default;
    // A one-button notice; returns when the user has confirmed it.
    virtual void ShowNotice(const std::string& text, const std::string& button) = 0;
};

class IZuvSound {
public:
    virtual ~IZuvSound() = default;
    virtual int StreamChannelCount() const { return 16; }
    virtual int BufferChannelCount() const { return 15; }
    // 0 nothing loaded, 1 stopped, 2 playing once, 3 repeating. Callers pass only channels
    // inside 0 … StreamChannelCount() - 1.
    virtual int StreamChannelState(int channel) const = 0;
    virtual int32_t StreamChannelPositionMs(int channel) const = 0;
    // True while a voice of the message windows plays (auto mode waits for it).
    virtual bool VoicePlaying() const { return false; }
    // The audio layer's sound system behind this interface, for the sound commands; null for
    // the inert stand-in.
    virtual TSound* SoundSystem() { return nullptr; }
};

class IZuvInput {
public:
    virtual ~IZuvInput() = default;
    virtual void Reset() = 0;
    // The input code test: key number, modifier bits and query kind.
    virtual bool Query(int32_t code) = 0;
    virtual int PointerX() const = 0;
    virtual int PointerY() const = 0;
    // 1 Shift, 2 Alt, 4 Ctrl, 8 left, 16 right, 32 middle button, as seen by the last poll.
    virtual int ButtonFlags() const = 0;
    virtual void SetPointerPosition(int x, int y) = 0;
    virtual void SetCursorShown(bool shown) = 0;
    virtual void SetCursorHideTime(int32_t ms) = 0;
    // The input codes of a query kind that hold now (with the held modifiers added); none for an
    // input without keys.
    virtual std::vector<int32_t> KeyList(int32_t kind) const {
        (void)kind;
        return {};
    }
    // Makes the device report a key event as if the user had pressed the key.
    virtual void SendKey(int32_t code) { (void)code; }
    // The wheel steps of this frame's snapshot.
    virtual int FrameWheel() const { return 0; }
};

// The thread's graphic object: the screen transition and frame composition.
class IZuvGraphic {
public:
    virtual ~IZuvGraphic() = default;
    virtual void Reset() = 0;
    virtual void UpdateTransition(int32_t ms) = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    // The band renderer objects queue their drawing into; null while there is none.
    virtual TARGB8888CellDraw* Renderer() { return nullptr; }
    virtual void ComposeFrame(bool interlace, int depthLimit) = 0;
    // Marks the whole screen for redrawing.
    virtual void Redraw() = 0;
    // The graphics layer's screen object behind this interface (transitions, captures, the
    // effect commands); null for the inert stand-in.
    virtual TZuvGraphic* Screen() { return nullptr; }
};

// A camera's values in their stored units: pixels, thousandths, thousandths of a turn.
struct TCameraValues {
    int32_t offsetX = 0, offsetY = 0, zoomX = 1000, zoomY = 1000, rotation = 0;
    bool operator==(const TCameraValues&) const = default;
};

class IZuvCamera {
public:
    virtual ~IZuvCamera() = default;
    virtual void Reset() = 0;
    virtual void UpdateCamera(int32_t ms) = 0;
    virtual TCameraTransform Current() const = 0;

    // The controls the `cam` commands drive. The inert stand-in takes them and stays at rest.
    // Everything zeroed, curve type 1, then at once to no rotation, 100 % zoom and no offset.
    virtual void ResetCamera() {}
    // A move to the rotation (turns), zooms (1 = 100 %) and offsets (pixels) over `time` ms.
    virtual void MoveCamera(int32_t time, float rotation, float zoomY, float zoomX, float offsetY, float offsetX) {
        (void)time, (void)rotation, (void)zoomY, (void)zoomX, (void)offsetY, (void)offsetX;
    }
    virtual void SetCurveType(uint8_t type) { (void)type; }
    virtual uint8_t CurveType() const { return 0; }
    // The values the current move goes to; false for a camera without controls.
    virtual bool CameraTarget(TCameraValues& out) const {
        (void)out;
        return false;
    }
};

// One of the two cursor images of a thread (the wait cursor `csr` and the system cursor `scsr`).
class IZuvCursorImage {
public:
    virtual ~IZuvCursorImage() = default;
    virtual void Reset() = 0;
    virtual void Update(int32_t ms, int32_t layerMask) = 0;
    virtual void Draw(TARGB8888CellDraw& renderer, int32_t layerMask) = 0;
    // Plays a motion by name; false when the image has no motion of that name.
    virtual bool PlayMotion(const std::string& name, bool restart) = 0;
    // Runs an image command (the `csr` and `scsr` kinds) on the cursor's image; false for a
    // command that is none of them, and always for the inert stand-in, which has no image.
    virtual bool RunImageCommand(TZuvCommand& command) {
        (void)command;
        return false;
    }
};

class IZuvTextDialog {
public:
    virtual ~IZuvTextDialog() = default;
    virtual void Reset() = 0;
};

class IZuvVideoPlayer {
public:
    virtual ~IZuvVideoPlayer() = default;
};

class IZuvFlashPlayer {
public:
    virtual ~IZuvFlashPlayer() = default;
};

// One finished message as a message window hands it to the backlog: the text as typed (it
// begins with the page's state tags, so the backlog can lay it out the same way) and its voice.
struct TBacklogEntry {
    std::string text;
    std::string actor;
    std::string voiceFile;
    int32_t voiceVolume = 255;
    int32_t silenceThreshold = 0;
    int32_t startOffset = 0;
    int32_t gainTarget = 0;
};

class IZuvBacklogData {
public:
    virtual ~IZuvBacklogData() = default;
    // Takes a finished message.
    virtual void AddEntry(const TBacklogEntry& entry) { (void)entry; }
    // The voice index of an actor (its row of the voice table; 0 for an unknown actor), which
    // the voices of that actor carry in the sound channels.
    virtual int32_t ActorVoiceIndex(const std::string& actor) const {
        (void)actor;
        return 0;
    }
};

// The registry of plug-in object libraries: object kinds registered under lower-cased names.
class IZuvPluginRegistry {
public:
    virtual ~IZuvPluginRegistry() = default;
    // A new object of the plug-in kind `kindName` (lower-cased), or null when no plug-in has
    // registered that name. The last registered plug-in of a name wins.
    virtual std::unique_ptr<TZuvObjectDataCustom> CreateObject(const std::string& kindName,
                                                              const std::string& objectName) = 0;
};

// Implemented by the script objects of message windows: the window state that message waits
// watch. (Clicks reach the windows through the object click walk.)
class IZuvMessageWindowObject {
public:
    virtual ~IZuvMessageWindowObject() = default;
    // 0 idle, 1 typing, 2 waiting for a page click.
    virtual int MessageWindowState() const = 0;
};

// Implemented by the script objects of buttons: the four values a chosen button reports.
class IZuvButtonObject {
public:
    virtual ~IZuvButtonObject() = default;
    virtual int32_t ButtonInt(int index) const = 0;
    virtual std::string ButtonStr(int index) const = 0;
    // Takes the click the button holds, if any (the input object's \gbc): true once per click.
    virtual bool TakeClick() { return false; }
};

// Implemented by system buttons: acts on a click the button accepted (sets the thread's action
// request); false leaves the click to the routine's wait.
class IZuvSystemButtonObject {
public:
    virtual ~IZuvSystemButtonObject() = default;
    virtual bool SystemButtonClick(TZuvScript& script) = 0;
};

// Implemented by list objects: their lines replaced by new ones (the config and image kinds fill
// lists this way) and read (the clipboard copies them).
class IZuvLineListObject {
public:
    virtual ~IZuvLineListObject() = default;
    virtual void AssignLines(const std::vector<std::string>& lines) = 0;
    virtual const std::vector<std::string>& Lines() const = 0;
};

// Inert stand-ins used until the real parts are supplied.
std::unique_ptr<IZuvGraphic> MakeNullGraphic(int width = 800, int height = 600);
std::unique_ptr<IZuvCamera> MakeNullCamera();
std::unique_ptr<IZuvCursorImage> MakeNullCursorImage();
std::unique_ptr<IZuvTextDialog> MakeNullTextDialog();
IZuvSound& NullSound();
IZuvInput& NullInput();
IZuvMainWindow& NullMainWindow();

}  // namespace zuv
