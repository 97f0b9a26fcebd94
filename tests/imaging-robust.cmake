# Damaged and crafted picture files, and JPEG 2000 thumbnails in the folder view.
kv_add_gtest(test_damaged_pictures
  SOURCES test_damaged_pictures.cpp test_crafted_pictures.cpp test_jpeg_decisions.cpp
          CraftedPictures.h CraftedPictures.cpp
          ImagingFixtures.h ImagingFixtures.cpp
  LIBS kv_imaging kv_thumbview JPEG::JPEG PkgConfig::OPENJP2 Qt6::Gui)
kv_add_qtest(test_jpeg2000_thumbs
  SOURCES test_jpeg2000_thumbs.cpp CraftedPictures.h CraftedPictures.cpp
          ImagingFixtures.h ImagingFixtures.cpp
  LIBS kv_thumbview kv_system kvUtils JPEG::JPEG PkgConfig::OPENJP2 Qt6::Widgets)
