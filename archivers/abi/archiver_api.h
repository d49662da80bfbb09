/*
 * The common archiver API as Zelkobar's archiver modules export it.
 *
 * Every module is a shared object named exactly as its roster entry
 * ("unlha32.dll", "7-zip32.dll", ...) and exports the functions below under
 * its prefix: Unlha, UnZip, Zip, Cab, Tar, Bga, Unrar, Yz1, SevenZip.
 *
 * Text: every string that crosses this boundary is UTF-8. Names inside
 * entry records use "/" as the separator; a folder entry ends with "/".
 * Modules decode and encode the names stored inside archives themselves.
 *
 * Threads: the program calls a module from one thread at a time.
 * The owner is an opaque pointer that the program passes to the main entry and
 * to OpenArchive; a module hands it back unchanged to the host callbacks.
 */
#ifndef ZELKOBAR_ARCHIVER_API_H
#define ZELKOBAR_ARCHIVER_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ARCHIVER_EXPORT __attribute__((visibility("default")))
#else
#define ARCHIVER_EXPORT
#endif

/* ---------------------------------------------------------------------------
 * Entry record, filled by FindFirst and FindNext: exactly 560 bytes, packed.
 */
#define ARCHIVER_NAME_SIZE 513

#pragma pack(push, 1)
typedef struct ArchiveEntryRecord {
    uint32_t originalSize;                  /* low 32 bits of the entry's size */
    uint32_t compressedSize;                /* packed size; 0 when unknown (solid) */
    uint32_t crc;
    uint32_t flags;
    uint32_t osType;
    uint16_t ratio;                         /* per mille */
    uint16_t date;                          /* MS-DOS date of the modification time */
    uint16_t time;                          /* MS-DOS time of the modification time */
    char     fileName[ARCHIVER_NAME_SIZE];  /* UTF-8, "/" separators, NUL-terminated */
    char     reserved[3];
    char     attribute[8];                  /* text such as "--A--W" or "D---"; "D" first marks a folder */
    char     mode[8];                       /* method text such as "-lh5-", "deflate" */
    char     trailing[2];
} ArchiveEntryRecord;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(ArchiveEntryRecord) == 560, "ArchiveEntryRecord must be 560 bytes");
#else
_Static_assert(sizeof(ArchiveEntryRecord) == 560, "ArchiveEntryRecord must be 560 bytes");
#endif

/* ---------------------------------------------------------------------------
 * Results of the main entry. 0 is success; anything else is a failure.
 * The values 878 and 87878788 belong to the program and are never returned.
 */
#define ARCHIVER_OK                 0
#define ARCHIVER_ERROR_DISK_SPACE   0x8005
#define ARCHIVER_ERROR_USER_SKIP    0x8007
#define ARCHIVER_ERROR_UNKNOWN_TYPE 0x8008
#define ARCHIVER_ERROR_METHOD       0x8009  /* 32777: data packed with a method the module cannot decode */
#define ARCHIVER_ERROR_PASSWORD     0x800A  /* 32778: wrong or missing password */
#define ARCHIVER_ERROR_FILE_CRC     0x800C
#define ARCHIVER_ERROR_FILE_OPEN    0x800D
#define ARCHIVER_ERROR_NOT_EXIST    0x800F
#define ARCHIVER_ERROR_ALREADY_EXIST 0x8010
#define ARCHIVER_ERROR_MAKE_DIRECTORY 0x8012
#define ARCHIVER_ERROR_CANNOT_WRITE 0x8013
#define ARCHIVER_ERROR_HEADER_CRC   0x8016
#define ARCHIVER_ERROR_HEADER_BROKEN 0x8017
#define ARCHIVER_ERROR_ARC_FILE_OPEN 0x8018
#define ARCHIVER_ERROR_NOT_ARC_FILE 0x8019
#define ARCHIVER_ERROR_CANNOT_READ  0x801A
#define ARCHIVER_ERROR_COMMAND      0x801C  /* a command line the module does not understand */
#define ARCHIVER_ERROR_MEMORY       0x801E
#define ARCHIVER_ERROR_USER_CANCEL  0x8020  /* 32800 */
#define ARCHIVER_ERROR_HANDLE       0x8021  /* a listing handle that is not open */
#define ARCHIVER_ERROR_NOT_SUPPORT  0x8023
#define ARCHIVER_ERROR_RESPONSE_READ 0x802A
#define ARCHIVER_ERROR_NOT_FIND_FILE 0x8031
#define ARCHIVER_ERROR_UNSAFE_PATH  0x8044  /* an entry would land outside the destination */
#define ARCHIVER_ERROR_BROKEN_DATA  0x8048

/* FindFirst and FindNext */
#define ARCHIVER_FIND_DELIVERED 0
#define ARCHIVER_FIND_END       (-1)

/* ---------------------------------------------------------------------------
 * Host callbacks. The program registers one table per module with
 * <Prefix>SetHostCallbacks. Without a table, or when the command line carries
 * the module's no-dialog switch, a module works unattended: it skips files
 * that exist, fails encrypted entries, and never cancels on its own.
 */
enum ArchiverOverwriteAnswer {
    ARCHIVER_OVERWRITE_YES    = 1,  /* overwrite this file */
    ARCHIVER_OVERWRITE_NO     = 2,  /* keep this file, go on */
    ARCHIVER_OVERWRITE_ALL    = 3,  /* overwrite this and every later file */
    ARCHIVER_OVERWRITE_NONE   = 4,  /* keep this and every later file */
    ARCHIVER_OVERWRITE_CANCEL = 5   /* stop the whole command */
};

typedef struct ArchiverHostCallbacks {
    uint32_t size;  /* sizeof(ArchiverHostCallbacks) as the program knows it */
    void    *context;
    /* Called at every entry and now and then within long entries.
     * entry: name inside the archive; done/total: bytes of the whole command.
     * Return 0 to go on, non-zero to cancel (the command then returns
     * ARCHIVER_ERROR_USER_CANCEL and leaves no partial archive). */
    int32_t (*progress)(void *context, void *owner, const char *entry,
                        uint64_t done, uint64_t total);
    /* Asks for the password of an encrypted archive or entry.
     * Writes a NUL-terminated UTF-8 password into buffer; returns 0 when one
     * was given, non-zero when the user declined. */
    int32_t (*password)(void *context, void *owner, const char *archive,
                        const char *entry, char *buffer, uint32_t bufferSize);
    /* Asks whether the existing file at path may be replaced.
     * Returns an ArchiverOverwriteAnswer. */
    int32_t (*overwrite)(void *context, void *owner, const char *path);
    /* Tells of something the command passed over and went on without, such
     * as a source that is no regular file, folder or link (a FIFO, a socket,
     * a device: reading one may wait for ever) or an entry of such a kind.
     * subject: the path on disk or the entry's name; message: UTF-8 text.
     * May be NULL, and a table whose size ends before it has none. */
    void (*warning)(void *context, void *owner, const char *subject, const char *message);
} ArchiverHostCallbacks;

/* ---------------------------------------------------------------------------
 * The functions of one prefix. ARCHIVER_DECLARE_PREFIX(Unlha) declares
 * Unlha, UnlhaCheckArchive, UnlhaGetVersion, ... A module need not export
 * every one; the program treats a missing function as a call that cannot be
 * made.
 */
#define ARCHIVER_DECLARE_PREFIX(P)                                                        \
    ARCHIVER_EXPORT int32_t P(void *owner, const char *cmdLine, char *output,             \
                              uint32_t outputSize);                                       \
    ARCHIVER_EXPORT int32_t P##CheckArchive(const char *path, int32_t mode);              \
    ARCHIVER_EXPORT uint16_t P##GetVersion(void);                                         \
    ARCHIVER_EXPORT int32_t P##SetCursorMode(int32_t on);                                 \
    ARCHIVER_EXPORT int32_t P##GetFileCount(const char *path);                            \
    ARCHIVER_EXPORT void *P##OpenArchive(void *owner, const char *path, uint32_t mode);   \
    ARCHIVER_EXPORT int32_t P##FindFirst(void *handle, const char *wildName,              \
                                         ArchiveEntryRecord *record);                     \
    ARCHIVER_EXPORT int32_t P##FindNext(void *handle, ArchiveEntryRecord *record);        \
    ARCHIVER_EXPORT uint32_t P##GetArcOriginalSize(void *handle);                         \
    ARCHIVER_EXPORT uint32_t P##GetArcCompressedSize(void *handle);                       \
    ARCHIVER_EXPORT int32_t P##GetArcOriginalSizeEx(void *handle, int64_t *size);         \
    ARCHIVER_EXPORT int32_t P##GetArcCompressedSizeEx(void *handle, int64_t *size);       \
    ARCHIVER_EXPORT int32_t P##GetEntrySizesEx(void *handle, int64_t *original,           \
                                               int64_t *compressed);                      \
    ARCHIVER_EXPORT int32_t P##CloseArchive(void *handle);                                \
    ARCHIVER_EXPORT int32_t P##SetHostCallbacks(const ArchiverHostCallbacks *callbacks);

/*
 * Contracts, for a prefix P:
 *
 * P                   runs one command line; 0 on success. output/outputSize may be
 *                     NULL/0; when given, a NUL-terminated summary is written there.
 * PCheckArchive       non-zero when path is an archive of the module's own formats
 *                     (mode 0: quick check; mode 1: every header). Bga: 1 GZA, 2 BZA.
 * PGetVersion         version times 100.
 * PSetCursorMode      the module's busy indication on (non-zero) or off; returns 0.
 * PGetFileCount       number of entries; -1 when the archive cannot be read.
 * POpenArchive        a listing handle, NULL on failure. Close it with PCloseArchive.
 * PFindFirst/Next     ARCHIVER_FIND_DELIVERED with *record filled, ARCHIVER_FIND_END
 *                     after the last entry, another value on an error. wildName "*"
 *                     matches every entry at any depth. A NULL handle is an error,
 *                     never a crash.
 * PGetArc...Size      totals of the entries in bytes (32-bit values saturate);
 *                     the Ex forms give 64-bit values and return non-zero on success.
 *                     SevenZipGetArcCompressedSizeEx reports -1 for a solid archive.
 * PGetEntrySizesEx    64-bit sizes of the entry delivered last; non-zero on success.
 * PCloseArchive       0; a NULL handle is tolerated.
 * PSetHostCallbacks   registers the table (copied); NULL removes it. Returns 0.
 */
ARCHIVER_DECLARE_PREFIX(Unlha)
ARCHIVER_DECLARE_PREFIX(UnZip)
ARCHIVER_DECLARE_PREFIX(Zip)
ARCHIVER_DECLARE_PREFIX(Cab)
ARCHIVER_DECLARE_PREFIX(Tar)
ARCHIVER_DECLARE_PREFIX(Bga)
ARCHIVER_DECLARE_PREFIX(Unrar)
ARCHIVER_DECLARE_PREFIX(Yz1)
ARCHIVER_DECLARE_PREFIX(SevenZip)

/* Type functions: Tar 1 TAR, 2 TAR.GZ, 3 TAR.Z, 4 GZ, 5 Z, 6 TAR.BZ2, 7 BZ2;
 * SevenZip 1 ZIP, 2 7Z; 0 or less: unknown. Self-extracting forms are typed too. */
ARCHIVER_EXPORT int32_t TarGetArchiveType(const char *path);
ARCHIVER_EXPORT int32_t SevenZipGetArchiveType(const char *path);

/* YZ1 passwords. GetDefaultPassword returns 0 when a password was written;
 * PasswordDialog returns 0 when the user entered one. */
ARCHIVER_EXPORT int32_t Yz1SetDefaultPassword(void *handle, const char *password);
ARCHIVER_EXPORT int32_t Yz1GetDefaultPassword(void *handle, char *buffer, uint32_t size);
ARCHIVER_EXPORT int32_t Yz1PasswordDialog(void *owner, char *buffer, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* ZELKOBAR_ARCHIVER_API_H */
