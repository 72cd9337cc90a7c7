// The help view's tests: a scratch folder with the page resources made by the project's writers
// (the ".tbb" saver, the font builder, the text table's writer), a settings file of their own and
// pages written line by line with CR LF line ends, as the pages are kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolbox/interface/interface_fixture.h"
#include "toolbox/tbregistry.h"

class HTMLButton;

class HTMLTest : public InterfaceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "HTML<n>.tbf" and "HTML<n>b.tbf" from DejaVu Sans at the cell height.
  void WriteFonts(int number, int height = 14);
  // "Generic.tbb" (two frames), "Generic.tbt", the fonts of number 1 and "useFontNum" 1.
  void WriteResources();
  // A one-frame ".tbb" of one colour.
  void WriteImage(const std::string& name, int width, int height, uint32_t seed);
  void Setting(const char* key, int value);
  void WritePage(const std::string& name, const std::vector<std::string>& lines);
  // The page's widgets, lowest id first.
  std::vector<HTMLButton*> Pieces() const;
  // The hotspot group the tests give the view.
  static constexpr uint32_t kGroup = 100;

  std::unique_ptr<TBRegistry> store;
};
