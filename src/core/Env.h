#pragma once
// What the operations reach out to: the desktop seams, the settings store and
// the archiver modules of this run. Owned by main() (or by a test), passed by
// reference; it holds no state of its own.

namespace zb {

class Prompts;
class FolderPicker;
class SpecialFolders;
class Drives;
class TempFiles;
class SettingsBackend;
class ClassesRoot;
class Archivers;

struct Env {
    Prompts &prompts;
    FolderPicker &folderPicker;
    SpecialFolders &folders;
    Drives &drives;
    TempFiles &temp;
    SettingsBackend &settings;
    ClassesRoot &classes;
    Archivers &archivers;
};

}  // namespace zb
