// The message-queue server program.
#include "TOVIKN_mqMain.h"

int main(int argc, char** argv)
{
    return TOVIKN_mqMain(argc, argv);
}
