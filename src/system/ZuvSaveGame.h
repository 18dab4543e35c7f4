// Saving and loading games and the system data of a script thread. The files live in the folder
// "SaveData\" under the game root; every name given here is relative to that folder and must
// name a file directly inside it.
//
// A game state holds the parts of the thread in a fixed order: the thread record, the reader,
// the path object, the backlog data, the sound channels, the two cursor images, the graphic
// object, the system keys, the camera, the video player, the text dialog, the thread and local
// variable stores, the engine settings block, the interpreter's current text, 1026 bytes of
// interpreter state and the Flash player. One table in ZuvSaveGame.cpp lists them for both the
// writer and the reader. The parts that other subsystems own are written by those parts
// themselves (ZuvSaveParts.h), each behind its length (TGameStateLayout::FramedParts), so an
// empty record is told from a filled one. The current text and the interpreter bytes have no
// content of their own yet: they are written as an empty text and zero bytes and skipped on load.
#pragma once
#include <array>
#include <string>

#include "foundation/uStream.h"
#include "system/ZuvSaveData.h"

namespace zuv {

class TZuvScript;

inline constexpr const char* kSystemDataFile = "SystemData.dat";
inline constexpr const char* kSystemDataBackup = "SystemData.dat.bak";
inline constexpr size_t kInterpreterStateBytes = 1026;

// "SaveData\" + name. False, with an error in the log, for a name that is empty or would reach
// outside the folder: "..", a leading separator, a drive, any "\" or "/" (a trail byte 0x5C of a
// double-byte character is not a separator, a "/" after a lead byte is), a control character, or
// bytes that are not valid code page 932.
bool SaveFileName(const std::string& name, std::string& engineName);

// Writes the system data (both copies) and then the save file. False when the name is refused,
// a part cannot be saved or the file cannot be written (the previous file then stays whole).
bool SaveGame(TZuvScript& script, const std::string& name, bool compress);
// Loads a save into the thread. False when the file does not exist; when it is not a readable
// save of this game, or its state cannot be restored whole, the notice "ReadSaveFileError" is
// shown, the reason goes to the log, the running game is put back as it was and the result is
// false.
bool LoadGame(TZuvScript& script, const std::string& name);

// The game thread's system data (shared variables, path log, read-text log). Saving before the
// thread is initialised answers true and writes nothing; a thread with a partner writes nothing
// and answers false.
bool SaveSystemData(TZuvScript& script, const std::string& name);
// False, with nothing changed, when the file is missing or is not intact system data of this game.
bool LoadSystemData(TZuvScript& script, const std::string& name);
// At thread initialisation: "SystemData.dat", else its backup.
bool LoadSystemDataAtStart(TZuvScript& script);
// Installs LoadSystemDataAtStart as the thread's system data hook (before Initialise).
void InstallSaveDataHooks(TZuvScript& script);

bool DeleteSave(const std::string& name);
bool SaveExists(const std::string& name);
// Copies a save, replacing the target whole (written through a temporary file).
bool CopySave(const std::string& from, const std::string& to);
// Replaces the four save texts of an existing save and writes it again, scrambled and
// compressed; the time, excerpt, thumbnail and state stay. False when it cannot be read or written.
bool RewriteSaveTexts(const std::string& name, const std::array<std::string, 4>& texts);

// ---- the state itself (for the functions above, tools and fuzzing) -------------------------------

// Appends the game state of the thread in the given layout (the plain one only for tools and
// tests that make files of older builds). False when a part cannot be saved.
bool WriteGameState(TZuvScript& script, TMemoryStream& state, TGameStateLayout layout = kCurrentStateLayout);
// Restores a game state of the given layout into a thread that has just been reset. False, with
// the reason in *why, when any part is damaged, short or cannot be restored; the thread is then
// partly restored and the caller resets it.
bool ReadGameState(TZuvScript& script, TMemoryStream& state, std::string* why,
                   TGameStateLayout layout = kCurrentStateLayout);
// The system data file's bytes (sealed); false when a part cannot be written.
bool WriteSystemData(TZuvScript& script, TMemoryStream& file);
// Reads system data file bytes into the thread; false, with nothing changed, on any damage.
bool ReadSystemData(TZuvScript& script, TMemoryStream& file, std::string* why);

}  // namespace zuv
