/*
 * The RAR engine (unrar.dll): reads RAR 1.5-4.x and RAR 5 archives, volume
 * sets and self-extracting files, for the Unrar32 facade (unrar32.dll), which
 * loads it from its own folder at run time.
 *
 * The engine knows formats, never commands: it opens an archive (the volumes
 * that follow it are found beside it), walks its entries one at a time and
 * hands out their data. Where entries land, overwriting and list matching
 * belong to the facade.
 *
 * Results are the ARCHIVER_ codes of archiver_api.h. Text is UTF-8; names use
 * "/" as the separator and folder names end with "/".
 *
 * Encryption: the engine cannot decrypt. Entries whose data is encrypted are
 * listed (flag `encrypted`) and their data calls answer ARCHIVER_ERROR_PASSWORD;
 * an archive whose headers are encrypted cannot be opened (PASSWORD).
 *
 * Volume sets: "name.part1.rar", "name.part2.rar", ... (any number of digits)
 * and "name.rar", "name.r00", "name.r01", ... . Opening a volume reads it and
 * the volumes after it, in order, as one archive; the list stops at the first
 * one missing. When the last volume found says that more follow, the set is
 * incomplete: entries that continue past it fail with ARCHIVER_ERROR_ARC_FILE_OPEN.
 *
 * One archive handle is used by one thread at a time.
 */
#ifndef ZELKOBAR_UNRAR_ENGINE_H
#define ZELKOBAR_UNRAR_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define UNRAR_ENGINE_EXPORT __attribute__((visibility("default")))
#else
#define UNRAR_ENGINE_EXPORT
#endif

/* Bumped whenever a function or a structure below changes. */
#define UNRAR_ENGINE_INTERFACE 1

enum UnrarEngineFormat {
    UNRAR_FORMAT_NONE = 0,
    UNRAR_FORMAT_RAR4 = 4, /* RAR 1.5 to 4.x */
    UNRAR_FORMAT_RAR5 = 5
};

enum UnrarEngineKind {
    UNRAR_KIND_FILE = 0,
    UNRAR_KIND_FOLDER = 1,
    UNRAR_KIND_SYMLINK = 2,  /* linkTarget: the target as stored */
    UNRAR_KIND_HARDLINK = 3, /* linkTarget: the archive name of the linked file */
    UNRAR_KIND_OTHER = 4     /* devices, FIFOs: never extracted */
};

/* DOS attribute bits (the same values as the listing's). */
#define UNRAR_ATTR_READONLY 0x01u
#define UNRAR_ATTR_HIDDEN 0x02u
#define UNRAR_ATTR_SYSTEM 0x04u
#define UNRAR_ATTR_DIRECTORY 0x10u
#define UNRAR_ATTR_ARCHIVE 0x20u

/* One entry. The strings stay valid until the next call on the archive. */
typedef struct UnrarEngineEntry {
    const char *name;          /* UTF-8, "/" separators, folders end with "/" */
    const char *linkTarget;    /* symbolic and hard links; NULL otherwise */
    const char *method;        /* "m0" (stored) ... "m5" */
    int32_t kind;              /* UnrarEngineKind */
    int32_t encrypted;         /* non-zero: the data is encrypted */
    int32_t unreadable;        /* ARCHIVER_OK, or what every read of the data will answer:
                                  _PASSWORD (encrypted), _ARC_FILE_OPEN (goes on in a missing volume) */
    uint64_t originalSize;
    uint64_t packedSize;       /* over every volume; 0 when unknown */
    int64_t mtime;             /* seconds since 1970 */
    uint32_t mode;             /* permission bits */
    uint32_t attributes;       /* UNRAR_ATTR_ bits */
    uint32_t crc;              /* CRC-32 of the data when the archive stores one */
    uint32_t hostOs;           /* 0 MS-DOS/Windows, 3 Unix ... as the format numbers them */
} UnrarEngineEntry;

typedef struct UnrarEngineArchive UnrarEngineArchive;

/* UNRAR_ENGINE_INTERFACE of the engine; the facade refuses any other. */
UNRAR_ENGINE_EXPORT uint32_t UnrarEngineInterface(void);
/* The engine's version times 100. */
UNRAR_ENGINE_EXPORT uint16_t UnrarEngineVersion(void);

/* The format of the file at path (UnrarEngineFormat). thorough == 0: the
 * signature (at the start or after an executable stub) and the first header's
 * checksum; otherwise every header of the file is read as well. */
UNRAR_ENGINE_EXPORT int32_t UnrarEngineIdentify(const char *path, int32_t thorough);

/* Opens an archive. ARCHIVER_OK and *archive set, or ARCHIVER_ERROR_ARC_FILE_OPEN
 * (missing or unreadable), _NOT_ARC_FILE, _PASSWORD (encrypted headers),
 * _HEADER_BROKEN, _MEMORY. */
UNRAR_ENGINE_EXPORT int32_t UnrarEngineOpen(const char *path, UnrarEngineArchive **archive);

/* The next entry: ARCHIVER_OK with *entry filled, ARCHIVER_FIND_END after the
 * last one, or an error (_HEADER_BROKEN, _PASSWORD, _ARC_FILE_OPEN ...), after
 * which the archive cannot be read further. Skips the data of the entry before.
 * A file that ends inside a header, or whose headers do not add up to its size,
 * answers _HEADER_BROKEN after its last readable entry instead of the end. */
UNRAR_ENGINE_EXPORT int32_t UnrarEngineNext(UnrarEngineArchive *archive, UnrarEngineEntry *entry);

/* The next block of the current entry's data: ARCHIVER_OK with *data, *size
 * and *offset (where the block goes in the file) set, ARCHIVER_FIND_END after
 * the last block (the whole declared size was delivered and checked), or an
 * error: _PASSWORD (encrypted), _FILE_CRC, _BROKEN_DATA, _METHOD,
 * _ARC_FILE_OPEN (a volume is missing). */
UNRAR_ENGINE_EXPORT int32_t UnrarEngineRead(UnrarEngineArchive *archive, const void **data, size_t *size,
                                            int64_t *offset);

/* Bytes of the volumes read so far, and of all of them. */
UNRAR_ENGINE_EXPORT uint64_t UnrarEngineConsumed(UnrarEngineArchive *archive);
UNRAR_ENGINE_EXPORT uint64_t UnrarEngineTotal(UnrarEngineArchive *archive);
/* How many volumes were found (1 for a single archive). */
UNRAR_ENGINE_EXPORT int32_t UnrarEngineVolumeCount(UnrarEngineArchive *archive);

/* Closes the archive; NULL is tolerated. */
UNRAR_ENGINE_EXPORT void UnrarEngineClose(UnrarEngineArchive *archive);

#ifdef __cplusplus
}
#endif

#endif /* ZELKOBAR_UNRAR_ENGINE_H */
