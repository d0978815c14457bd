// Reed-Solomon RS(255, 232) over GF(2^8): the errors-and-erasures decoder
// for one 255-byte codeword, on the field and code of rs_field.h.
#ifndef FDRECOVER_CODEC_RS_DECODER_H
#define FDRECOVER_CODEC_RS_DECODER_H

#include "codec/rs_field.h"

namespace fd {

// Corrects codeword[0..254] in place.
//
// erasures: erasure_count positions (0 .. 254, distinct, at most 23) known to
// be unreliable; may be null when erasure_count is 0.  A list that breaks
// these rules is refused with -1.
//
// Returns 0 when the word is a codeword (it is left untouched), n >= 1 when
// n positions (errors and erasures together) were located and corrected with
// 2*errors + erasures <= 23, so that the result is a codeword again; -1 when
// the word cannot be corrected.  On -1 the codeword is unchanged.
// Allocates nothing; touches only the codeword and the read-only tables.
int rs_decode(unsigned char* codeword, const int* erasures, int erasure_count);

// rs_decode for a word whose syndromes are already formed, as the clean
// check gives them: syndromes[j - 1] = S_j = c(alpha^j), j = 1 .. 23, of
// codeword as it stands.  The same results, refusals and bytes as rs_decode;
// the syndromes are not formed again.
int rs_decode_with_syndromes(unsigned char* codeword, const unsigned char* syndromes, const int* erasures,
                             int erasure_count);

}  // namespace fd

#endif
