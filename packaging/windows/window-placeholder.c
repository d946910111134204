/* Stands in for zmifsetup.exe in the installer and the zip while the
 * Windows build has no window yet, so that both can be made and tried with
 * the file names they will have.  It only says what is missing. */
#include <stdio.h>

int main(void)
{
    fputs("zmifsetup: this build has no window yet; zmifctl.exe beside it finds and sets up "
          "devices\n",
          stderr);
    return 1;
}
