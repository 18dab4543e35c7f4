// The numbers that tie script objects to the engine: the kind codes (the byte every object
// carries, by which its commands are routed), the groups a kind's objects belong to, the group
// masks the frame operations walk, and the priorities and points the walks treat specially.
#pragma once
#include <cstdint>

namespace zuv {

// Kind codes. 26 does not exist; 35 is the plug-in kind, whatever name each plug-in registers.
struct TKindCode {
    static constexpr uint8_t kSys = 1;
    static constexpr uint8_t kDat = 2;
    static constexpr uint8_t kSdat = 3;
    static constexpr uint8_t kSnd = 4;
    static constexpr uint8_t kDsnd = 5;
    static constexpr uint8_t kImg = 6;
    static constexpr uint8_t kMsg = 7;
    static constexpr uint8_t kBtn = 8;
    static constexpr uint8_t kBar = 9;
    static constexpr uint8_t kEff = 10;
    static constexpr uint8_t kScsr = 11;
    static constexpr uint8_t kCsr = 12;
    static constexpr uint8_t kLog = 13;
    static constexpr uint8_t kCam = 14;
    static constexpr uint8_t kRep = 15;
    static constexpr uint8_t kPath = 16;
    static constexpr uint8_t kShow = 17;
    static constexpr uint8_t kFlash = 18;
    static constexpr uint8_t kSimg = 19;
    static constexpr uint8_t kSbtn = 20;
    static constexpr uint8_t kFile = 21;
    static constexpr uint8_t kTcp = 22;
    static constexpr uint8_t kDlg = 23;
    static constexpr uint8_t kSlog = 24;
    static constexpr uint8_t kFlog = 25;
    static constexpr uint8_t kMath = 27;
    static constexpr uint8_t kList = 28;
    static constexpr uint8_t kCfg = 29;
    static constexpr uint8_t kMisc = 30;
    static constexpr uint8_t kInp = 31;
    static constexpr uint8_t kSkey = 32;
    static constexpr uint8_t kClip = 33;
    static constexpr uint8_t kDlgs = 34;
    static constexpr uint8_t kPlugin = 35;
    static constexpr uint8_t kExt = 36;
    // One past the highest code.
    static constexpr uint8_t kLimit = 37;
};

// Object groups (0-15). Objects of group 0 take part in no frame operation.
struct TObjectGroup {
    static constexpr uint8_t kNone = 0;
    static constexpr uint8_t kImage = 1;
    static constexpr uint8_t kMessage = 2;
    static constexpr uint8_t kButton = 3;  // buttons and scroll bars
    static constexpr uint8_t kEffect = 4;
    static constexpr uint8_t kSystemCursor = 5;
    static constexpr uint8_t kCursor = 6;
    static constexpr uint8_t kSystemImage = 7;
    static constexpr uint8_t kSystemButton = 8;
    static constexpr uint8_t kExtend = 9;
    static constexpr uint8_t kCamera = 10;
    static constexpr uint8_t kShow = 11;
};

constexpr uint16_t GroupBit(uint8_t group) { return static_cast<uint16_t>(1u << group); }

// The group masks of the frame operations.
struct TGroupMask {
    // Drawing and updating: groups 1-11.
    static constexpr uint16_t kDraw = 4094;
    static constexpr uint16_t kUpdate = 4094;
    // Updating in view mode leaves the system buttons out.
    static constexpr uint16_t kUpdateInView = kUpdate & ~GroupBit(TObjectGroup::kSystemButton);
    // Clicks of button and stop waits, of the system buttons, of message waits.
    static constexpr uint16_t kButtonClick = GroupBit(TObjectGroup::kButton);
    static constexpr uint16_t kSystemButtonClick = GroupBit(TObjectGroup::kSystemButton);
    static constexpr uint16_t kMessageClick = GroupBit(TObjectGroup::kMessage);
    // Pointer moves reach the system images and buttons, and while a routine waits for a stop or
    // a button also the images, message windows and buttons.
    static constexpr uint16_t kPointerMove = GroupBit(TObjectGroup::kSystemImage) | GroupBit(TObjectGroup::kSystemButton);
    static constexpr uint16_t kPointerMoveWaiting =
        GroupBit(TObjectGroup::kImage) | GroupBit(TObjectGroup::kMessage) | GroupBit(TObjectGroup::kButton);
};
static_assert(TGroupMask::kUpdateInView == 3838 && TGroupMask::kPointerMove == 384 &&
              TGroupMask::kPointerMoveWaiting == 14 && TGroupMask::kButtonClick == 8 &&
              TGroupMask::kSystemButtonClick == 256 && TGroupMask::kMessageClick == 4);

// The layer-mask value that every component accepts (message waits hand it to the windows).
inline constexpr int32_t kAllLayers = -1;

// Objects of this priority or more are drawn and hit-tested without the camera transform.
inline constexpr int32_t kScreenFixedPriority = 1000;
// The priority of an object that has no component.
inline constexpr int32_t kNoPriority = -10000;
// The point handed to the objects below a blocking one, so that they see no click.
inline constexpr int kMissedPoint = 65536;
// The position of a click made by a decision key (no pointer position).
inline constexpr int kNoClickPosition = -65536;

}  // namespace zuv
