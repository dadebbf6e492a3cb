// Program entry: the command line, the console loop and script running.
#pragma once

namespace tovan {

int program_main(int argc, char** argv);

} // namespace tovan
