# What the scripts of this folder share, sourced once by each (after it changed to the checkout's
# root): the package lists and the installer (packages.sh), the libraries built from Debian's
# sources (deps.sh), the fully static Linux builds (linux-static.sh) and the Windows cross-build
# (windows.sh). Like the files it sources, it only defines: it sets no shell option and runs
# nothing.
source scripts/packages.sh
source scripts/deps.sh
source scripts/linux-static.sh
source scripts/windows.sh
