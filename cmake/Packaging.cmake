# The Debian package: make package (or cpack in the build folder).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvsolvarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR KORVANT)
set(CPACK_PACKAGE_CONTACT "KORVANT <kvsolvarin@korvant.de>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VAT calculator for the change between 19 % and 16 %")
# CPack puts the summary before this as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kvSolvarin converts net, VAT and gross amounts at the German VAT rates of
19 % and 16 % into each other and shows the difference of the two gross
amounts. Its user interface is German. The command kvsolvarin-preise converts
whole CSV price lists between VAT rates, exact to the cent, and leaves every
other byte of the file as it was.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KV_HELP_ADDRESS}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies come from the libraries the executable links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The German texts of Qt's own widgets.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# The desktop opener the help button hands its address to, and Qt's Wayland plugin, without
# which the window falls back to X11 (XWayland) on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
