// The menu program's loop and the hooks each build supplies at link time.
#pragma once

#include "config/config.h"
#include "dos/dos.h"

extern int running;
extern MenuConfig menu_record;
extern char config_path[DOS_PATH_MAX];  // as merged from the argument; shown on the menu
extern char config_file[DOS_PATH_MAX];  // the same file by an absolute path: loaded, edited

// Asks whether to leave; clears `running` on Y. Plain or windowed build.
void confirm_exit();
// F9: the full build runs the maintenance screen on config_file and reloads
// the record; the plain build does nothing.
void menu_update();

// The build's name and --help text, as its platform has them.
struct CliHelp;
const CliHelp* menu_help();

// The footer's maintenance hint at column 1 of row 21 (34 characters).
const char* menu_update_hint();

void draw_menu();
// The key a left click on the menu's cell (col, row) stands for: an entry's
// letter on its line, F9 and Z on their hints, Esc on "(ESC exits menu)";
// 0 elsewhere.
int16_t menu_click_key(int col, int row);
// Runs the "~"-separated sub-commands of a command of at most `width` bytes;
// the last one's status (-1 when it could not start).
int run_command(const char* command, size_t width);

int menu_main(int argc, char** argv);
