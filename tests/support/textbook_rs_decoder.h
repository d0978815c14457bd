// The textbook RS(255, 232) decoder, kept as the reference the fast decoder
// is checked against.  Same contract as fd::rs_decode.
#ifndef FDRECOVER_TESTS_SUPPORT_TEXTBOOK_RS_DECODER_H
#define FDRECOVER_TESTS_SUPPORT_TEXTBOOK_RS_DECODER_H

namespace fdtest {

int textbook_rs_decode(unsigned char* codeword, const int* erasures, int erasure_count);

}  // namespace fdtest

#endif
