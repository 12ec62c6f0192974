# The Debian package of an installation (dist/CMakeLists.txt says what it holds).
# scripts/package builds the installed programs and runs CPack; the dependencies come
# from the binaries (dpkg-shlibdeps), plus what they load at run time without linking it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME comvesko)
set(CPACK_PACKAGE_VENDOR Parlevo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Parlevo messaging client: SMS, MMS, voice messages and faxes")
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop client (comVesko) of an online messaging service that sends SMS, MMS,\n\
voice messages and faxes for a prepaid account, with an encrypted local history,\n\
an address book and a phrase library. The user interface is Chinese.")
set(CPACK_PACKAGE_CONTACT "comVesko developers <comvesko@parlevo.cn>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.parlevo.cn")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins or started as processes, so no binary names them: the X11 platform
# plugin and the web engine's helper process.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6webenginecore6-bin")
# The windows' font (Chinese), colour emoji (typed into messages and phrases), Qt's own
# Chinese texts, more picture formats for MMS.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk, fonts-noto-color-emoji, qt6-translations-l10n, qt6-image-formats-plugins")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
