// quarlbl: prints the slide-in label of a menu configuration file.
#include "report/report.h"

int main(int argc, char** argv) {
    report_main(argc, argv);
}
