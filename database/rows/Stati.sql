-- Record state letters and the icon of each, a file beside the program. The
-- state image list follows this order.
INSERT INTO Stati (StsCodice, StsIcona) VALUES
  ('?', 'StateCreated.svg'),
  ('V', 'StateVirtual.svg'),
  ('I', 'StateIdentified.svg'),
  ('M', 'StateModified.svg'),
  ('X', 'StateInStep.svg'),
  ('C', 'StateCancelled.svg'),
  ('#', 'StateOutOfTree.svg');
