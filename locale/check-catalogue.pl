#!/usr/bin/perl
# The catalogue check: every text of the program that was translated while
# the tests ran must be in locale/default.pot. Reads the texts the test
# processes recorded (one file per process in the folder given, one text a
# line, C escapes), keeps those that are texts of the program (a string
# literal of the main program's or the plug-ins' sources, or a device type's
# description in the delivered database), and lists, with where each is
# written, those the catalogue lacks. Exit status 1 when one is missing.
# Usage: check-catalogue.pl <recorded folder> <source root>
use strict;
use warnings;

my ($recorded, $root) = @ARGV;
die "usage: $0 <recorded folder> <source root>\n" unless defined $root;

# C escapes undone (the recorded lines and the literals of the sources).
sub unescape_c {
  my ($text) = @_;
  $text =~ s{\\(x[0-9A-Fa-f]{1,2}|[0-7]{1,3}|.)}{
    my $e = $1;
    $e =~ /^x/ ? chr(hex(substr($e, 1)))
    : $e =~ /^[0-7]/ ? chr(oct($e))
    : $e eq 'n' ? "\n" : $e eq 'r' ? "\r" : $e eq 't' ? "\t" : $e eq 'a' ? "\a"
    : $e eq 'f' ? "\f" : $e eq 'v' ? "\x0B" : $e eq '0' ? "\0" : $e
  }ge;
  return $text;
}

# The texts of the program: string literals (adjacent ones joined), found
# between comments and character literals.
my %program;
my @sources;
for my $folder (qw(platform plugin-interface corvida plugins)) {
  open(my $find, '-|', 'find', "$root/$folder", '-name', '*.cpp', '-o', '-name', '*.h') or die "find: $!";
  push @sources, map { chomp; $_ } <$find>;
  close $find;
}
for my $file (sort @sources) {
  open(my $in, '<:raw', $file) or die "$file: $!";
  my $text = do { local $/; <$in> };
  close $in;
  my ($joined, $end, $line) = (undef, -1, 0);
  while ($text =~ m{("(?:[^"\\\n]|\\.)*")|'(?:[^'\\\n]|\\.)*'|//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\2"}gs) {
    if (!defined $1) {
      $program{$joined} //= "$file:$line" if defined $joined;
      undef $joined;
      next;
    }
    my ($literal, $start, $stop) = ($1, $-[1], $+[1]);
    my $part = unescape_c(substr($literal, 1, -1));
    if (defined $joined && substr($text, $end, $start - $end) =~ /^\s*$/) {
      $joined .= $part;
    } else {
      $program{$joined} //= "$file:$line" if defined $joined;
      $joined = $part;
      $line = 1 + (substr($text, 0, $start) =~ tr/\n//);
    }
    $end = $stop;
  }
  $program{$joined} //= "$file:$line" if defined $joined;
}
# The device types' descriptions: the second value of each row. Their
# program identifiers (the first) are names, not texts: a description that
# a test gives as its type's identifier is not a text of the program.
my $types = "$root/database/rows/TipiDispositivo.sql";
my %classes;
if (open(my $in, '<:raw', $types)) {
  while (<$in>) {
    next unless /^\s*\('((?:[^']|'')*)',\s*'((?:[^']|'')*)'/;
    $classes{$1} = 1;
    $program{$2} //= "$types:$.";
  }
  close $in;
}
for my $class (keys %classes) {
  delete $program{$class} if exists $program{$class} && $program{$class} !~ /TipiDispositivo/;
}

# The catalogue's texts, UTF-8, as the program looks them up: in Windows-1252.
use Encode qw(decode encode);
sub cp1252_text {
  my ($text) = @_;
  my $decoded = eval { decode('UTF-8', $text, Encode::FB_CROAK) };
  return defined $decoded ? encode('cp1252', $decoded) : $text;
}
my %catalogue;
open(my $pot, '<:raw', "$root/locale/default.pot") or die "default.pot: $!";
my ($msgid, $inid) = ('', 0);
while (<$pot>) {
  if (/^msgid "(.*)"\s*$/) {
    ($msgid, $inid) = ($1, 1);
  } elsif ($inid && /^"(.*)"\s*$/) {
    $msgid .= $1;
  } else {
    $catalogue{cp1252_text(unescape_c($msgid))} = 1 if $inid;
    $inid = 0;
  }
}
$catalogue{cp1252_text(unescape_c($msgid))} = 1 if $inid;
close $pot;

# The texts translated while the tests ran.
my %missing;
exit 0 unless -d $recorded;  # nothing was translated
opendir(my $dir, $recorded) or die "$recorded: $!";
for my $name (sort grep { /\.txt$/ } readdir $dir) {
  open(my $in, '<:raw', "$recorded/$name") or die "$name: $!";
  while (my $line = <$in>) {
    chomp $line;
    my $text = unescape_c($line);
    $missing{$text} = $program{$text} if exists $program{$text} && !$catalogue{$text};
  }
  close $in;
}
closedir $dir;

exit 0 unless %missing;
print STDERR "Texts translated at run time but missing from locale/default.pot (run locale/extract-pot.sh):\n";
for my $text (sort { $missing{$a} cmp $missing{$b} } keys %missing) {
  (my $shown = $text) =~ s/([\\"])/\\$1/g;
  $shown =~ s/\n/\\n/g;
  $shown =~ s/\r/\\r/g;
  print STDERR "  $missing{$text}: \"$shown\"\n";
}
exit 1;
