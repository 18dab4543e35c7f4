// The engine's assembly: the one owner of a running game. Given a platform bundle and a game
// root, it creates every service in a fixed order (the order of the members below), runs the
// set-up steps that read the game (packs, settings, message table, random table), registers every
// object kind in one place, applies the settings to what they govern and re-applies them when a
// script changes them, and tears everything down in the reverse order. A second game can be
// assembled after the first is gone; nothing of the first reaches it. The frame loop, start-up
// screens and dialogs are built on this class.
//
// Only one TZuvSystem lives at a time (the services it owns are process-wide).
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uServiceSlot.h"
#include "platform/PlatformBundle.h"
#include "script/uLabelLog.h"

namespace zuv {

class TZuvScript;
struct TZuvScriptParts;
class TZuvObjectKindTable;
class TSound;
class TZuvSoundService;
class TAnimationSoundChannels;

// Every object kind the engine builds, registered into `table`. Each new kind adds its line here.
void RegisterObjectKinds(TZuvObjectKindTable& table);

class TZuvSystem {
public:
    // Creates the services for the game in `gameRoot` (nothing of the game is read yet).
    TZuvSystem(platform::TPlatformBundle platform, std::filesystem::path gameRoot);
    ~TZuvSystem();
    TZuvSystem(const TZuvSystem&) = delete;
    TZuvSystem& operator=(const TZuvSystem&) = delete;

    // The start-up steps that read the game, in the order a real start runs them: the early
    // message table, the packs under "GameData\", the game's message table, "System\etc\Game.dat"
    // (required), the recommended and the user's own settings, the voice and font tables, the
    // application title, the random table, the data hooks, the regular expressions, and the
    // settings applied. False, with the reason (naming the file) in *why, when the packs or the
    // game settings cannot be read.
    bool Start(std::string* why = nullptr);
    bool Started() const { return started_; }

    // Applies the live settings to what they govern: the fonts, the cache capacities (CacheSize,
    // the wave cache's among them), the pack checksum switch (CRCCheck), the interlace mode, the
    // compatibility switches and the auto-mode wait of every thread, and the sound categories
    // (volumes and mutes). Runs at Start and on every settings-changed notification.
    void ApplySettings();

    // Initialises a script thread of this game: the label logs of the game unless `parts` names
    // its own, the system data hook, and the settings. The thread must be detached (or destroyed
    // after DetachThread) before the system goes. False when the thread cannot be initialised.
    bool AttachThread(TZuvScript& script, TZuvScriptParts parts);
    void DetachThread(TZuvScript& script);

    platform::TPlatformBundle& Platform() { return platform_; }
    // The sound system, from Start on when the bundle's sound device opened; null otherwise (the
    // game then runs silent and its threads get the inert stand-in).
    TZuvSoundService* Sound() { return soundService_.get(); }
    const std::filesystem::path& GameRoot() const { return root_; }
    TLabelLog& ReadLog() { return readLog_; }
    TLabelLog& PathLog() { return pathLog_; }

private:
    // The game root and the plain process-wide switches, set for this game and put back.
    class TProcessState {
    public:
        explicit TProcessState(const std::filesystem::path& root);
        ~TProcessState();

    private:
        std::filesystem::path previousRoot_;
    };

    void InstallDataHooks();
    void OpenSound();
    void ApplyThreadSettings(TZuvScript& script);

    // Creation order, top to bottom; destruction runs the other way.
    platform::TPlatformBundle platform_;
    std::filesystem::path root_;
    TProcessState process_;
    TServiceLifetime errorLog_;
    TServiceLifetime dataLookup_;
    TServiceLifetime settings_;
    TServiceLifetime imageCache_;
    TServiceLifetime animationData_;
    TServiceLifetime waveData_;
    TServiceLifetime fonts_;
    TServiceLifetime fontSlots_;
    TServiceLifetime objectKinds_;
    TServiceLifetime regex_;
    std::unique_ptr<TSound> sound_;
    std::unique_ptr<TZuvSoundService> soundService_;
    std::unique_ptr<TAnimationSoundChannels> animationSound_;
    TLabelLog readLog_, pathLog_;
    std::vector<TZuvScript*> threads_;
    bool started_ = false;
};

}  // namespace zuv
