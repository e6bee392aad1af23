"""The frame shared by the cross-check scripts of tests/sfnt: the fonts named on the
command line (files, or every font of a Debian package with --package NAME), one
comparison per font, and the report, in which a failure names the font and its
first differences."""
import subprocess


def package_fonts(package, suffixes=(".ttf", ".otf")):
    files = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True,
                           text=True).stdout.split()
    return sorted(f for f in files if f.lower().endswith(suffixes))


def fonts_from(args, suffixes=(".ttf", ".otf"), keep=None, flags=()):
    """(fonts, the flags of `flags` that were given) from the arguments after the
    dump program; `keep` filters the fonts of packages."""
    fonts, seen = [], set()
    while args:
        if args[0] in flags:
            seen.add(args[0])
            args = args[1:]
        elif args[0] == "--package":
            fonts += [f for f in package_fonts(args[1], suffixes) if keep is None or keep(f)]
            args = args[2:]
        else:
            fonts.append(args[0])
            args = args[1:]
    return fonts, seen


def report(fonts, compare, nothing="no fonts to compare"):
    """compare(path) gives (problems, a summary of what agreed); exit status."""
    if not fonts:
        print(nothing)
        return 1
    failures = 0
    for path in fonts:
        problems, summary = compare(path)
        if problems:
            failures += 1
            print("MISMATCH %s" % path)
            for p in problems[:10]:
                print("  " + p)
        else:
            print("ok %s (%s)" % (path, summary))
    print("%d of %d fonts differ" % (failures, len(fonts)))
    return 1 if failures else 0
