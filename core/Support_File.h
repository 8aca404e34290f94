#pragma once
// The run's private temporary folder, and starting other programs and
// documents.
//
// The base folder is the first line of "tempdir.txt" beside the program
// (not in secure mode, where a game could have written it), else $TMPDIR,
// $TEMP or $TMP, else /tmp. The run folder is base +
// "/vq_ttt_" + n (n random below 100000), made atomically with mode 0700; a
// name that exists already is never reused.
#include <cstddef>
#include <string>
#include <string_view>

// Secure mode of the run: decided once by Function_File_Register (before the
// game data is read) from the current user's editor preferences; when on, the
// file, directory, program, registry, web-page, DLL and extension functions,
// the included-file exports, saved games and snapshots refuse whatever could
// reach outside the game's own folder and key.
extern bool SecureMode;

// Reads the secure mode from the current user's preferences key
// ("Software\Vantrel\Version 8.1\Preferences"): on when it holds "Warning"
// as true and, where it also holds "VantrelRunning", that is true as well.
// When the store cannot be read in full, a readable "Warning" that asks for
// it keeps it on, and a key that may have lost lines (or a store that cannot
// be read at all) counts as on; unless `quiet`, the store's message goes to
// standard error then.
bool File_ReadSecureMode(bool quiet);

// --- files a game names for writing ---
//
// Every writer of such a file (text, binary and ini files, copies, image,
// model and game saves, exports) checks the name with File_MayWrite and then
// writes through File_OpenForWriting or File_WriteFile, which in secure mode
// keep the write inside the game's folder however the name is made.

// True when the name holds a folder part ("\" or "/").
bool File_HasFolderPart(std::string_view name);
// The game's folder: the folder of the game's executable once
// File_EnterGameFolder has run (start-up), the current folder before that.
std::string File_GameFolder();
// Start-up, once secure mode is decided: in secure mode the game's folder
// becomes the current folder, wherever the game was started from, so that
// bare names (the game's own files, its error log, saved games, included
// files exported to the working folder) all lie in it.
void File_EnterGameFolder();
// The folder writes are confined to: the game's folder in secure mode, empty
// (no confinement) otherwise.
std::string File_WriteRoot();
// In secure mode a name with a folder part is refused, and so is a name whose
// file lies outside the game's folder (a symbolic link, a second name of a
// file, anything but a regular file): `report` becomes a non-fatal run-time
// error and the answer is false. Otherwise true.
bool File_MayWrite(const std::string& name, const std::string& report);
// Opens the native path for writing (open(2) flags), confined to
// File_WriteRoot(); -1 when it cannot be opened or is refused.
int File_OpenForWriting(const std::string& path, int flags);
// Writes the bytes as the whole native file, confined to File_WriteRoot().
bool File_WriteFile(const std::string& path, const void* data, std::size_t size, bool atomic = false);

// Chooses the base and makes the run folder (program start); in secure mode
// (read quietly here where it matters, before the file built-ins decide it)
// "tempdir.txt" is not read, and the last resort is the game's folder rather
// than the current one. When no folder can be made under the base, under /tmp or under the
// current folder (the game's, in secure mode), shows
// "Failed to create temp dir. This can cause serious problems with sounds,
// etc." and the run goes on without one.
void File_InitTempDirectory();
// The base folder for a program in `programFolder` (see above).
std::string File_ChooseBase(const std::string& programFolder, bool secure);
// Makes a new run folder under the base (and the base's missing parents).
bool File_MakeTempDirectory(const std::string& base);
// The run folder (no trailing separator); empty when there is none.
std::string File_TempDirectory();
// The base folder the run folder was made in.
std::string File_TempBase();
// Run folder + "/a" + n + extension, n random below 100000, naming no
// existing file; nothing is created.
std::string File_UniqueTempName(const std::string& extension);
// Deletes the folder's sub-folders (recursively) and then the folder. Files
// are deleted only inside the run folder (canonical paths compared on a
// separator boundary); symbolic links are never followed: inside the run
// folder a link is removed itself, elsewhere it stays. Folders that are not
// empty stay.
void File_DeleteDirectory(const std::string& folder);
// Deletes the run folder with everything in it (program end) and clears both paths.
void File_DeleteTempDirectory();
// Opens a file, program or web address the desktop's way (see
// Process_Open); true when it could be started.
bool File_ExecuteShell(const std::string& file, const std::string& parameters, const std::string& folder);
// Starts the command line program + " " + arguments (split by the Windows
// rules, no shell) in the folder; false when it cannot be started. With wait
// it returns only after the program has ended, taking the window messages
// off the queue meanwhile.
bool File_ExecuteProgram(const std::string& program, const std::string& arguments, const std::string& folder,
                         bool wait);
