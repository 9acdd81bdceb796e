#pragma once
// The compiled patterns, built once on first use and shared by all threads.
// They are written out in ASCII classes (no case-folding flag) so that
// letters only ever match their ASCII counterparts.

namespace re2 {
class RE2;
}

namespace tessary::sensitive_patterns {

const re2::RE2& private_key();
const re2::RE2& api_token();
const re2::RE2& assignment();
const re2::RE2& card();
const re2::RE2& email();

}  // namespace tessary::sensitive_patterns
