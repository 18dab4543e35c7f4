/* The interface of a script-replacement library for the Zuv engine.
 *
 * A game may ship a shared object named SCRREP.so in the game root's DLL/ folder. When it is
 * present the engine loads it at start-up and hands it every script line that becomes current
 * (outside silent labels, while line replacement is switched on), before the game's own
 * replacement rules run. The library rewrites the line in place.
 *
 * The library exports one function with C linkage:
 *
 *     void SRReplace(char* line);
 *
 * `line` points to a buffer of ZUV_SCRIPT_REPLACE_BUFFER (1024) bytes holding a zero-terminated
 * line of code page 932 text of at most 1023 bytes (longer lines are cut before the call). The
 * library may write anywhere inside those 1024 bytes; the engine takes the text up to the first
 * zero byte, or all 1024 bytes when there is none. The function is called on the engine's main
 * thread only.
 */
#ifndef ZUV_SCRIPT_REPLACE_API_H
#define ZUV_SCRIPT_REPLACE_API_H

#define ZUV_SCRIPT_REPLACE_BUFFER 1024
#define ZUV_SCRIPT_REPLACE_ENTRY "SRReplace"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*ZuvScriptReplaceFn)(char* line);

#ifdef __cplusplus
}
#endif

#endif
