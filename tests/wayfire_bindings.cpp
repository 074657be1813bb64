// Reads a wayfire.ini with Wayfire's own configuration library, as Wayfire
// reads it, and asks its command plugin's bindings which of them each key
// press given would set off: for each, a line with the key, a tab and the
// command Wayfire would run. Keys are written as Wayfire writes them, such
// as "<super> KEY_F1".
// Usage: wayfire-bindings METADATA-DIR WAYFIRE-INI KEY...

#include <cstdio>
#include <string>
#include <unistd.h>
#include <wayfire/config/compound-option.hpp>
#include <wayfire/config/file.hpp>
#include <wayfire/config/types.hpp>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: wayfire-bindings METADATA-DIR WAYFIRE-INI KEY...\n");
        return 2;
    }
    // The library logs on standard output: that goes to standard error, and
    // only the bindings to standard output.
    const int out = dup(1);
    if (out < 0 || dup2(2, 1) < 0) {
        std::perror("wayfire-bindings: dup");
        return 1;
    }
    const auto config = wf::config::build_configuration({argv[1]}, "", argv[2]);
    int status = 0;
    for (int i = 3; i < argc; ++i) {
        const auto key = wf::option_type::from_string<wf::keybinding_t>(argv[i]);
        if (!key) {
            std::fprintf(stderr, "wayfire-bindings: Wayfire reads no key from '%s'\n", argv[i]);
            status = 1;
            continue;
        }
        for (const char *list : {"command/bindings", "command/repeatable_bindings",
                                 "command/always_bindings", "command/release_bindings"}) {
            const auto option =
                std::dynamic_pointer_cast<wf::config::compound_option_t>(config.get_option(list));
            if (!option)
                continue;
            for (const auto &[name, command, binding] :
                 option->get_value<std::string, wf::activatorbinding_t>()) {
                if (binding.has_match(*key))
                    dprintf(out, "%s\t%s\n", argv[i], command.c_str());
            }
        }
    }
    return status;
}
