// proc_editor.cpp -- the desktop's text editor: CORVANE_EDITOR or the first known one on PATH
#include "platform/proc.h"

#include "platform/dbg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Desktop editors in order of preference, with what keeps each one running until its window
// closes (several hand the file to a running instance and return at once otherwise). An editor
// named in CORVANE_EDITOR gets its option too.
struct ProcEditor {
    const char* program;
    const char* wait_option;  // null: none needed
};

const ProcEditor PROC_EDITORS[] = {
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
};

// The option of a known editor, by the name it was given as ("gedit", "/usr/bin/gedit").
const char* proc_editor_wait_option(const char* program)
{
    const char* slash = strrchr(program, '/');
    const char* name = slash ? slash + 1 : program;
    for (const ProcEditor& editor : PROC_EDITORS) {
        if (strcmp(editor.program, name) == 0)
            return editor.wait_option;
    }
    return nullptr;
}

}  // namespace

bool proc_find_editor(char* host, size_t host_size, const char** wait_option)
{
    *wait_option = nullptr;
    const char* chosen = getenv("CORVANE_EDITOR");
    if (chosen && *chosen) {
        *wait_option = proc_editor_wait_option(chosen);
        if (proc_find_program(chosen, host, host_size))
            return true;
        snprintf(host, host_size, "%s", dbg_quote(chosen).c_str());  // a name to show
        return false;
    }
    for (const ProcEditor& editor : PROC_EDITORS) {
        if (proc_find_program(editor.program, host, host_size)) {
            *wait_option = editor.wait_option;
            return true;
        }
    }
    snprintf(host, host_size, "/usr/bin/%s", PROC_EDITORS[0].program);
    return false;
}

// A desktop editor runs where the installer works: the add-on's folder.
const char* proc_editor_folder()
{
    return nullptr;
}
