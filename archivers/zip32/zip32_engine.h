/*
 * Zip32.dll: the engine half of ZIP creation. Zip32j.dll (prefix "Zip")
 * reads command lines, walks folders and talks to the host; it loads this
 * library from its own folder and hands it the archive work:
 *
 *   Zip32Add         create an archive or add to one (a self-extracting one
 *                    keeps its stub), with libzip; entries that are not
 *                    replaced are copied raw, without unpacking them.
 *   Zip32Delete      delete entries; the rest is copied raw (by the kernel
 *                    where it can) and only the central directory and the
 *                    end records are written anew.
 *   Zip32StripStub   turn a self-extracting file into a plain ZIP in place:
 *                    the archive part is copied byte for byte and only the
 *                    offsets in its directory and end records change.
 *   Zip32MakeSelfExtracting
 *                    the reverse: a stub, then the archive part of a ZIP,
 *                    written to a new file with its offsets counted from
 *                    the start of that file (as "zip -A" leaves them).
 *
 * Every change is written to a temporary file beside the archive and renamed
 * over it only when complete: a failed or cancelled call leaves no new
 * archive and an existing one unchanged.
 *
 * Text is UTF-8. Results are the ARCHIVER_ values of archiver_api.h.
 */
#ifndef ZELKOBAR_ZIP32_ENGINE_H
#define ZELKOBAR_ZIP32_ENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZIP32_ENGINE_API __attribute__((visibility("default")))
#else
#define ZIP32_ENGINE_API
#endif

/* The interface revision; Zip32j refuses an engine of another one. */
#define ZIP32_ENGINE_INTERFACE 3

/* Called while data is read: entry is the stored name, done/total bytes of
 * the whole call. Return 0 to go on, non-zero to cancel (the call then
 * returns ARCHIVER_ERROR_USER_CANCEL). */
typedef int32_t (*Zip32ProgressFunction)(void *context, const char *entry, uint64_t done, uint64_t total);

typedef struct Zip32Item {
    const char *name;  /* the stored name: UTF-8, "/" separators, a folder ends with "/" */
    const char *path;  /* the file, folder or symbolic link on disk; unless absolute, within the request's folder */
} Zip32Item;

typedef struct Zip32AddRequest {
    uint32_t size;                  /* sizeof(Zip32AddRequest) */
    const char *archive;
    const Zip32Item *items;
    uint64_t itemCount;
    int32_t level;                  /* 0 store, 1..9 deflate */
    int32_t update;                 /* non-zero: an entry of the same name is replaced only by a newer file */
    const char *password;           /* non-NULL: new entries use traditional PKWARE encryption */
    Zip32ProgressFunction progress; /* may be NULL */
    void *context;
    const char *folder;             /* the folder item paths are relative to; NULL: the current one */
} Zip32AddRequest;

ZIP32_ENGINE_API int32_t Zip32EngineInterface(void);
ZIP32_ENGINE_API int32_t Zip32Add(const Zip32AddRequest *request);
// patterns: "name", "dir/*" (the folder and everything below), "*" and "?"
// wildcards; "[" is an ordinary character. ARCHIVER_ERROR_NOT_FIND_FILE when
// nothing matched (the archive is then unchanged).
ZIP32_ENGINE_API int32_t Zip32Delete(const char *archive, const char *const *patterns, uint64_t count);
/* ARCHIVER_ERROR_NOT_ARC_FILE when the file has no stub (or is no ZIP). */
ZIP32_ENGINE_API int32_t Zip32StripStub(const char *archive);
/* stub: a Windows program (it starts with "MZ"); target may exist and is
 * replaced only when the new file is complete. ARCHIVER_ERROR_NOT_SUPPORT
 * when an offset would no longer fit the archive's 32-bit fields. */
ZIP32_ENGINE_API int32_t Zip32MakeSelfExtracting(const char *archive, const unsigned char *stub, uint64_t stubSize,
                                                 const char *target);

#ifdef __cplusplus
}
#endif

#endif /* ZELKOBAR_ZIP32_ENGINE_H */
