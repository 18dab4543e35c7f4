/* A script-replacement library for the tests of its loader: every "SWAPME" in a line becomes
 * "x=42", a line starting with "FILL" fills the whole buffer without a terminating zero, and any
 * other line gets its ASCII letters upper-cased. Built without the entry point when
 * ZUV_TEST_NO_ENTRY is defined. */
#include <string.h>

#include "extensions/ZuvScriptReplaceApi.h"

#ifndef ZUV_TEST_NO_ENTRY
void SRReplace(char* line) {
    char out[ZUV_SCRIPT_REPLACE_BUFFER];
    size_t n = 0, i = 0;
    if (strncmp(line, "FILL", 4) == 0) {
        memset(line, 'f', ZUV_SCRIPT_REPLACE_BUFFER);
        return;
    }
    if (strstr(line, "SWAPME")) {
        while (line[i] && n + 4 < sizeof out) {
            if (strncmp(line + i, "SWAPME", 6) == 0) {
                memcpy(out + n, "x=42", 4);
                n += 4;
                i += 6;
            } else {
                out[n++] = line[i++];
            }
        }
        out[n] = 0;
        memcpy(line, out, n + 1);
        return;
    }
    for (i = 0; line[i]; ++i)
        if (line[i] >= 'a' && line[i] <= 'z') line[i] = (char)(line[i] - 32);
}
#else
void SomethingElse(char* line) { (void)line; }
#endif
