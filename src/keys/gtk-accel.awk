# For the awk programs of the desktops whose keys GTK parses (MATE, Xfce,
# Cinnamon), with count set to the scene count: the scene whose key an
# accelerator names, as GTK parses one (modifiers in angle brackets, in
# any case and order, <Mod4> as <Super>, then the key's name), else 0.
function accel_scene(accel,    name, super, shift, other, end, mod) {
    name = accel
    super = shift = other = 0
    while (name ~ /^<[^>]*>/) {
        end = index(name, ">")
        mod = tolower(substr(name, 2, end - 2))
        name = substr(name, end + 1)
        if (mod == "super" || mod == "mod4")
            super = 1
        else if (mod == "shift" || mod == "shft")
            shift = 1
        else
            other = 1
    }
    if (!super || other || name !~ /^F([1-9]|1[0-2])$/)
        return 0
    name = substr(name, 2) + (shift ? 12 : 0)
    return name <= count ? name : 0
}
