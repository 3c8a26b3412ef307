// The install transaction's journal: every file, folder, registry value and
// link the transaction creates or replaces, in order, so that a failure or
// a cancel can undo all of it.  A file about to be replaced is first moved
// into the backup folder inside the installation directory (the same
// volume, so the move is a rename) and deleted only when the installation
// has succeeded.  Used by the transaction and its completion steps on the
// thread that runs them; when no journal is open every call records
// nothing and only does its job.
#pragma once

#include <windows.h>

#include <string>

// The backup folder inside the installation directory, and the staging
// folder inside that (the first of "n", "n1", "n2"... that does not exist:
// a folder of the same name may hold the user's files).
inline constexpr char BACKUP_FOLDER[] = "$VOKBAK";
inline constexpr char STAGING_FOLDER[] = "n";

// The backup folder to use in the installation directory root: the first
// of "$VOKBAK", "$VOKBAK1", "$VOKBAK2"... that is not a file (the user's
// file of that name stays where it is).
std::string usable_backup_folder(const std::string &root);

// The staging folder to use inside backup_folder: one that does not exist
// yet, so that emptying it never touches what was there before.
std::string unused_staging_folder(const std::string &backup_folder);

// Empties folder (files and subfolders, whatever their attributes), leaving
// the folder itself.
void empty_folder(const std::string &folder);

// Opens the journal of an installation into dir; nothing is recorded yet.
void journal_open(const char *dir);

// True while a journal is open.
bool journal_is_open();

// The backup folder of the open journal (empty when none is open).
const std::string &journal_backup_folder();

// The staging folder inside it, where the engine writes each member before
// the member takes its place; emptied and removed with the backup folder.
const std::string &journal_staging_folder();

// A number that changes with every journal_open.
unsigned journal_generation();

// Makes path and each missing ancestor of it, recording every folder made.
// False (with the system's error) when one could not be made.
bool journal_make_folders(const char *path);

// Records a folder the caller has just made.
void journal_folder_made(const char *path);

// Records a file the caller has just made where none was.
void journal_file_made(const char *path);

// Before a file is written at path: an existing file is moved into the
// backup folder (and comes back on a rollback), a missing one is recorded
// as new (and goes on a rollback).  False (with the system's error) when
// the existing file could not be moved, or path is a folder.
bool journal_set_aside(const char *path);

// Before a value of key below root is written: its present state (or its
// absence) is recorded, and so is every level of the key that does not
// exist yet, which a rollback deletes again.
void journal_registry_value(HKEY root, const char *key, const char *name);

// journal_registry_value for a value of a key the caller holds open as
// opened, which exists with every level of it (key: its path below root).
void journal_registry_value_in(HKEY opened, HKEY root, const char *key, const char *name);

// Before key below root (values only) is deleted: all of its values.
void journal_registry_key(HKEY root, const char *key);

// Before the files of folder are changed or deleted: the files as they
// are (folder's own files, not its subfolders), and whether the folder
// exists.  A rollback makes it as it was.
void journal_folder_files(const char *folder);

// The installation succeeded: the backups are deleted, the backup folder
// removed and the journal closed.
void journal_commit();

// Undoes everything recorded, newest first, and closes the journal.
// Returns the paths it could not restore, one per line ("\r\n" between
// them), empty when all went back.
std::string journal_rollback();
