kv_add_gtest(test_exif_pictures
  SOURCES test_exif_orientation.cpp test_stored_thumbnail.cpp ExifFixtures.h ExifFixtures.cpp
          ImagingFixtures.h ImagingFixtures.cpp
  LIBS kv_thumbview kv_imaging kv_system JPEG::JPEG PkgConfig::OPENJP2 Qt6::Gui)
