#!/usr/bin/perl
# Lists the entries of an NDX, NTX or MDX file as Perl's XBase::Index reads
# them, one line each: the record number, a tab, and the key, in the order
# the reader walks them. KIND says how to show the key:
#   C  character: the key bytes in hex
#   T  character: the key bytes as they stand
#   N  number by value (NDX doubles, NTX text in Clipper's encoding, MDX
#      packed decimal), printed with %.10g
#   D  a date's day number by value (NDX and MDX doubles)
# usage: xbase_entries.pl FILE KIND [TAG]
use strict;
use warnings;
use XBase::Index;

my ($file, $kind, $tag) = @ARGV;
die "usage: $0 FILE KIND [TAG]\n" unless defined $kind;

my @options = (type => ($kind eq 'C' || $kind eq 'T' ? 'C' : 'N'));
push @options, (tag => $tag) if defined $tag;
my $index = XBase::Index->new($file, @options) or die XBase::Index->errstr;
my $is_mdx = $file =~ /\.mdx$/i;

# dBASE IV's packed decimal: byte 0 is 0x34 plus the exponent, bit 7 of
# byte 1 the sign, bytes 2 to 11 the digits.
sub mdx_number {
    my ($bytes) = @_;
    my @b = unpack 'C12', $bytes;
    my $exponent = $b[0] - 0x34;
    my $digits = join '', map { sprintf '%02x', $_ } @b[2 .. 11];
    my $value = ('0.' . $digits) * (10 ** $exponent);
    return ($b[1] & 0x80) ? -$value : $value;
}

$index->prepare_select;
while (my ($key, $recno) = $index->fetch) {
    my $shown;
    if ($kind eq 'C') {
        $shown = unpack 'H*', $key;
    } elsif ($kind eq 'T') {
        $shown = $key;
    } elsif ($is_mdx && $kind eq 'N') {
        $shown = sprintf '%.10g', mdx_number($key);
    } elsif ($is_mdx) {
        $shown = sprintf '%.10g', unpack('d<', $key);
    } else {
        $shown = sprintf '%.10g', $key;
    }
    print "$recno\t$shown\n";
}
