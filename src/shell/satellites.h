#pragma once
// Satellite files: book path + one of these extensions, spelled exactly so.

#include <array>
#include <cstddef>
#include <string_view>

namespace ambrel {

inline constexpr std::string_view kInfoExt = ".info";
inline constexpr std::string_view kTxtExt = ".txt";
inline constexpr std::string_view kIsbnExt = ".ISBN";
inline constexpr std::string_view kDoiExt = ".DOI";  // a paper's DOI and arXiv identifiers
// A paper prints one or two identifiers of its own, its reference list may print hundreds: a book's
// ".DOI" keeps at most this many (the first its description and its pages give), and a look-up
// asks for no more of them.
inline constexpr std::size_t kMostPaperIds = 8;
inline constexpr std::string_view kNameBookExt = ".NameBook";
inline constexpr std::string_view kTthExt = ".tth";
inline constexpr std::string_view kEd2kExt = ".ED2K";
inline constexpr std::string_view kErrorExt = ".Error";

// Every satellite, in the order they are deleted and moved.
inline constexpr std::array<std::string_view, 8> kAllSatellites = {kInfoExt, kTxtExt, kIsbnExt, kDoiExt,
                                                                   kNameBookExt, kTthExt, kEd2kExt, kErrorExt};
// The satellites that are hidden and shown; the error flag never is.
inline constexpr std::array<std::string_view, 7> kHideableSatellites = {kInfoExt,     kTxtExt, kIsbnExt, kDoiExt,
                                                                        kNameBookExt, kTthExt, kEd2kExt};

}  // namespace ambrel
