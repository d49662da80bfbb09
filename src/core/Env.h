#pragma once
// What the operations reach out to: the desktop seams, the settings store, the
// archiver modules of this run and the program's shared state. Owned by
// main() (or by a test), passed by reference; it holds nothing of its own.

namespace zb {

class Prompts;
class FolderPicker;
class SpecialFolders;
class Drives;
class TempFiles;
class SettingsBackend;
class ClassesRoot;
class Archivers;
class KeyboardState;
class EventPump;
class Clock;
class NameDialog;
class FileUse;
struct ProgramState;

struct Env {
    Prompts &prompts;
    FolderPicker &folderPicker;
    SpecialFolders &folders;
    Drives &drives;
    TempFiles &temp;
    SettingsBackend &settings;
    ClassesRoot &classes;
    Archivers &archivers;
    const KeyboardState &keyboard;
    EventPump &events;
    Clock &clock;
    NameDialog &nameDialog;
    FileUse &fileUse;
    ProgramState &state;
};

}  // namespace zb
