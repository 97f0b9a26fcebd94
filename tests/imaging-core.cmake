kv_add_gtest(test_PictureIO
  SOURCES test_PictureIO_load.cpp test_PictureIO_write.cpp ImagingFixtures.h ImagingFixtures.cpp
  LIBS kv_imaging kv_system JPEG::JPEG PkgConfig::OPENJP2 Qt6::Gui)
