#pragma once
// The main window's state for its whole life, read and written by the
// window's handlers and by the operations it starts. A plain struct owned by
// the window; tests reset it by assigning a fresh value.

#include "edit/Renaming.h"

#include <QString>
#include <array>

namespace zb {

struct MainWindowState {
    QString OpenArchivePath;   // full path of the archive whose entries are listed
    QString OpenArchiveName;   // its file name; empty when none is open
    QString OpenArchiveType;   // its archive type key
    int EntryEditLevel = 0;    // 2 add/delete/rename, 1 add/delete, 0 neither
    int OpenArchiveIndex = 0;  // row, from 1, of the open archive in the archive list
    QString ArchiveSummary;    // totals text of the last listing
    QString ArchiveToSelect;   // archive to select (and open) after a refill
    int FolderFileCount = 0;   // candidates counted before a folder scan
    int ProgressCount = 0;     // items done in the current scan
    bool ListingFolder = false;
    bool WindowBusy = false;
    bool ReopenAfterChange = false;
    QString LastArchiveFolder;
    bool SplitterDragging = false;
    double SplitterTopLimit = 0;
    double SplitterBottomLimit = 0;
    double FrameExtraHeight = 0;
    int TimerAction = 0;
    std::array<QString, 8> RecentArchives;
    bool PasswordMismatch = false;
    // A YZ1 archive's password, kept across a refresh so that the reopening
    // does not ask again; cleared after every opening.
    QString Yz1ReusePassword;
    bool EntriesSelected = false;
    // Set while the program itself changes the drive combo box, so that its
    // change handler ignores the change.
    bool DriveSyncActive = false;
    bool TreeKeyHeld = false;
    // The names a rename asked for, read by its deferred actions.
    RenameState rename;

    // A scan or a listing runs, or a deferred action is pending.
    bool busy() const { return ListingFolder || WindowBusy; }
};

// Where the window was asked to open: a folder, and an archive in it.
struct StartRequest {
    QString StartFolder;
    QString StartFileName;
};

}  // namespace zb
