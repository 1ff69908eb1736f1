// viewer.cpp -- the add-on's documents, shown in the desktop's text editor while the dialog waits
#include "packinst/installer.h"

#include "platform/drive.h"
#include "platform/fs_copy.h"
#include "platform/proc.h"
#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Desktop editors in order of preference (Linux's, then Windows'), with what keeps each one running until its window
// closes (several hand the file to a running instance and return at once otherwise). An editor
// named in CORVANE_EDITOR gets its option too.
struct TextEditor {
    const char* program;
    const char* waitOption;  // null: none needed
};

static const TextEditor TEXT_EDITORS[] = {
    {"gnome-text-editor", "--standalone"},
    {"gedit", "--wait"},
    {"kate", "--block"},
    {"kwrite", nullptr},
    {"mousepad", "--disable-server"},
    {"pluma", nullptr},
    {"xed", nullptr},
    {"featherpad", "--standalone"},
    {"leafpad", nullptr},
    {"geany", "--new-instance"},
    {"xedit", nullptr},
    {"gvim", "--nofork"},
    {"code", "--wait"},
    {"codium", "--wait"},
    {"subl", "--wait"},
    {"notepad", nullptr},  // Windows' own
};

// The option of a known editor, by the name it was given as ("gedit", "/usr/bin/gedit").
static const char* waitOptionOf(const char* program)
{
    const char* slash = strrchr(program, '/');
    const char* name = slash ? slash + 1 : program;
    for (const TextEditor& editor : TEXT_EDITORS) {
        if (strcmp(editor.program, name) == 0)
            return editor.waitOption;
    }
    return nullptr;
}

static const int EXIT_STILL_ACTIVE = 259;
static const int ERROR_FILE_NOT_FOUND = 2;

// CORVANE_EDITOR, else the first editor of the list found on PATH; false when there is none.
static bool findEditor(char* program, size_t size, const char** waitOption)
{
    *waitOption = nullptr;
    const char* chosen = getenv("CORVANE_EDITOR");
    if (chosen && *chosen) {
        *waitOption = waitOptionOf(chosen);
        return proc_find_program(chosen, program, size);
    }
    for (const TextEditor& editor : TEXT_EDITORS) {
        if (proc_find_program(editor.program, program, size)) {
            *waitOption = editor.waitOption;
            return true;
        }
    }
    return false;
}

int runAndWait(const char* currentDirectory, const char* program, const char* const* args, UiWindow window)
{
    ProcId proc;
    if (!proc_start_host(program, args, currentDirectory, &proc)) {
        // The process service tells only that the start failed; a missing or unusable program
        // is what it nearly always is.
        char text[INSTALLER_MESSAGE_SIZE];
        snprintf(text, sizeof text, "%s, %d", program, ERROR_FILE_NOT_FOUND);
        showMessage(text, "Cannot execute file:", MB_OK);
        return -1;
    }
    bool wasVisible = ui_is_window_visible(window);
    ui_show_window(window, SW_HIDE);
    int exitCode = -1;
    bool ended = proc_wait(proc, &exitCode);
    if (wasVisible) {
        ui_show_window(window, SW_SHOW);
        ui_invalidate_rect(window, nullptr, true);
    }
    ui_set_focus(window);
    return ended && exitCode != EXIT_STILL_ACTIVE ? exitCode : -1;
}

void viewDocument(const char* name)
{
    InstallerState& s = installerState;
    char document[INSTALLER_PATH_SIZE];
    int n = snprintf(document, sizeof document, "%s%s", s.sourceFolder, name);
    if (n < 0 || n >= (int)sizeof document || !fs_exists(document)) {
        showMessage(document, "Could not find file:", MB_OK);
        return;
    }
    // The editor is a host program: it gets the document's host path, as one argument.
    char hostDocument[INSTALLER_PATH_SIZE * 4];
    char editor[INSTALLER_PATH_SIZE * 4];
    const char* waitOption = nullptr;
    if (!findEditor(editor, sizeof editor, &waitOption)) {
        const char* chosen = getenv("CORVANE_EDITOR");
        snprintf(editor, sizeof editor, "%s", chosen && *chosen ? chosen : "text editor");
    }
    if (!drive_to_host(document, hostDocument, sizeof hostDocument)) {
        showMessage(document, "Could not find file:", MB_OK);
        return;
    }
    const char* args[3] = {hostDocument, nullptr, nullptr};
    if (waitOption) {
        args[0] = waitOption;
        args[1] = hostDocument;
    }
    // It runs in the installer's working folder, the source folder.
    runAndWait(nullptr, editor, args, s.ownerWindow);
}
