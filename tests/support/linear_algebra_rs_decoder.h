// An RS(255, 232) decoder that shares nothing with codec/: its own field
// arithmetic, and linear algebra where the product decoder has
// Berlekamp-Massey, Chien search and Forney.  It stands as the independent
// answer the product decoder and the recovery run are checked against.
// Same contract as fd::rs_decode; needs no gf_init.
#ifndef FDRECOVER_TESTS_SUPPORT_LINEAR_ALGEBRA_RS_DECODER_H
#define FDRECOVER_TESTS_SUPPORT_LINEAR_ALGEBRA_RS_DECODER_H

namespace fdtest {

int linear_algebra_rs_decode(unsigned char* codeword, const int* erasures, int erasure_count);

}  // namespace fdtest

#endif
