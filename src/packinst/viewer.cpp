// viewer.cpp -- the add-on's documents, shown in the desktop's text editor while the dialog waits
#include "packinst/installer.h"

#include "platform/dbg.h"
#include "platform/drive.h"
#include "platform/fs_copy.h"
#include "platform/proc.h"
#include "platform/ui.h"

#include <cstdio>
#include <string>

static const int EXIT_STILL_ACTIVE = 259;
static const int ERROR_FILE_NOT_FOUND = 2;

int runAndWait(const char* currentDirectory, const char* program, const char* const* args, UiWindow window)
{
    ProcId proc;
    if (!proc_start_host(program, args, currentDirectory, &proc)) {
        // The process service tells only that the start failed; a missing or unusable program
        // is what it nearly always is.
        dbg_tell((std::string("packinst: cannot start the text editor ") + proc_start_failure() +
                  "; set CORVANE_EDITOR to the text editor that shows the add-on's documents")
                     .c_str());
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
    // When none is found, the start below fails on the name shown.
    proc_find_editor(editor, sizeof editor, &waitOption);
    if (!drive_to_host(document, hostDocument, sizeof hostDocument)) {
        showMessage(document, "Could not find file:", MB_OK);
        return;
    }
    const char* args[3] = {hostDocument, nullptr, nullptr};
    if (waitOption) {
        args[0] = waitOption;
        args[1] = hostDocument;
    }
    // It runs in the editor's own folder where the host has one, else in the installer's
    // working folder, the source folder.
    runAndWait(proc_editor_folder(), editor, args, s.ownerWindow);
}
